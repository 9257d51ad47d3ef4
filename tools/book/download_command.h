#pragma once
// `veltrane-book download`: searches the site for the keyword as the reader does, takes result
// `book` (1-based) and downloads it whole into books.db, on an event loop of its own.

#include "text/text.h"

#include <ostream>
#include <string>

namespace veltrane::book {

struct DownloadCommand {
    std::string dataDirectory;
    Text siteName;
    Text keyword;
    int book = 1;
};

// Reports progress to `out` and failures to `err`, in UTF-8. Returns the tool's exit code.
[[nodiscard]] int RunDownload(const DownloadCommand& command, std::ostream& out, std::ostream& err);

} // namespace veltrane::book
