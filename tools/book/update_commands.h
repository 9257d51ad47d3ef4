#pragma once
// `veltrane-book check-updates` and `veltrane-book update`: the shelf's update check and the
// download of what is new, on an event loop of their own, with the reader's own core code.

#include <optional>
#include <ostream>
#include <string>

namespace veltrane::book {

// Prints, for each shelved book, its site, the chapters after the bookmark, the placeholders and
// the newest chapter's title, or why it could not be checked (UTF-8, one line each, or a JSON
// array). 0 when every book was checked, 1 when any could not be, 2 when DIR lacks a file.
[[nodiscard]] int RunCheckUpdates(const std::string& dataDirectory, bool json, std::ostream& out,
                                  std::ostream& err);

// Fetches, for the shelved book `bookName` (UTF-8) or else every shelved book with a copy in
// books.db, only the chapters the copy lacks or holds as placeholders.
[[nodiscard]] int RunUpdate(const std::string& dataDirectory,
                            const std::optional<std::string>& bookName, std::ostream& out,
                            std::ostream& err);

} // namespace veltrane::book
