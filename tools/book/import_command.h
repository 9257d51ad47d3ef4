#pragma once
// `veltrane-book import --data-dir DIR FILE… [--title-pattern REGEX] [--encoding NAME] [--json]`:
// imports local TXT and EPUB files as books of the site 本地, with the reader's own core code.
// With --json it prints one JSON object per file, one a line: file, book, encoding, confidence,
// chapters, titles, or file and error.

#include <ostream>
#include <string>
#include <vector>

namespace veltrane::book {

// Exit 0 when every file was imported, 1 when one was refused, 2 on bad usage. `args` starts
// with the word "import".
[[nodiscard]] int RunImport(const std::vector<std::string>& args, std::ostream& out,
                            std::ostream& err);

} // namespace veltrane::book
