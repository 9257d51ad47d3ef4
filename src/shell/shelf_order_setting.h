#pragma once
// Whether the shelf lists the books with news first: a choice of the reader's own, kept in
// reader.ini beside the other settings db1.mdb's 设置 does not hold. Off unless the reader
// turns it on, so the shelf keeps the table's order.

#include <string>

namespace veltrane {

[[nodiscard]] bool LoadShelfNewsFirst(const std::string& dataDirectory);
// False when the file could not be written.
[[nodiscard]] bool SaveShelfNewsFirst(const std::string& dataDirectory, bool newsFirst);

} // namespace veltrane
