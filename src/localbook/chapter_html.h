#pragma once
// Chapter bodies as the display takes them: each paragraph its own <p>, the text escaped so that
// a "<" of the file stays a character.

#include "localbook/part_split.h"

#include <string>
#include <string_view>

namespace veltrane::localbook {

void AppendEscaped(std::string& out, std::string_view text);
[[nodiscard]] std::string ParagraphsHtml(const Paragraphs& paragraphs);

} // namespace veltrane::localbook
