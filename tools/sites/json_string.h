#pragma once
// A Text written out as one JSON string without being converted whole: a chapter body may run to
// megabytes, and the report's JSON document would otherwise hold it twice over.

#include "text/text.h"

#include <ostream>

namespace veltrane::sites {

// Writes `text` as a JSON string, quotes included, escaped as QJsonDocument escapes: quote,
// backslash and control characters; everything else as UTF-8.
void WriteJsonString(std::ostream& out, const Text& text);

} // namespace veltrane::sites
