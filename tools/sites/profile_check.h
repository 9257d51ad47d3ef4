#pragma once
// `veltrane-sites check`: runs what the reader runs for one site and keyword (the search and its
// four passes, opening one result, the chapter-list pass, the display cut of one chapter) on the
// reader's own workflows over in-memory views, and reports each step.

#include "text/text.h"

#include <ostream>
#include <string>

namespace veltrane::sites {

struct CheckRequest {
    std::string dbFile; // sk.mdb holding the profile
    Text siteName;
    Text keyword;
    int book = 1;    // 1-based search result to open
    int chapter = 0; // 0-based chapter to cut
    bool json = false;
};

// Prints the report (text, or one JSON document) to `out`. Returns 0 when every step found
// something, 1 when a step found nothing (named in the report), 2 when the profile cannot be read.
[[nodiscard]] int RunCheck(const CheckRequest& request, std::ostream& out, std::ostream& err);

} // namespace veltrane::sites
