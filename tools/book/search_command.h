#pragma once
// `veltrane-book search`: searches every site of sk.mdb for the keyword at once, as the reader's
// "全部书库" does, and prints the merged books and how each site answered.

#include "text/text.h"

#include <ostream>
#include <string>

namespace veltrane::book {

struct SearchCommand {
    std::string dataDirectory;
    Text keyword;
    bool json = false;
};

// Exit 0 when a book was found, 1 when none, 2 when there is no sk.mdb to read.
[[nodiscard]] int RunSearch(const SearchCommand& command, std::ostream& out, std::ostream& err);

} // namespace veltrane::book
