#pragma once
// `veltrane-book download`: searches the site for the keyword as the reader does, takes result
// `book` (1-based) and downloads it whole into books.db, on an event loop of its own.

#include "text/text.h"

#include "reading/shelf/book_download.h"

#include <ostream>
#include <string>

namespace veltrane::book {

struct DownloadCommand {
    std::string dataDirectory;
    Text siteName;
    Text keyword;
    int book = 1;
};

// What `download` and `update` both tell of a catalogue that shrank or was cut, to `err`; true
// when the copy is not whole (cut), which fails either command.
bool ReportCatalogueDoubts(const CatalogueDoubts& doubts, const std::string& name,
                           std::ostream& err);

// Reports progress to `out` and failures to `err`, in UTF-8. Returns the tool's exit code.
[[nodiscard]] int RunDownload(const DownloadCommand& command, std::ostream& out, std::ostream& err);

} // namespace veltrane::book
