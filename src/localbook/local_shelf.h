#pragma once
// A local book onto the bookshelf: one entry of 书签列表 in db1.mdb (made when missing) under the
// site kLocalSite, written through the shelf's own record code. An entry already there is left
// as it is, so importing a book again keeps the reader's bookmark.

#include "localbook/local_book.h"

#include <string>

namespace veltrane::localbook {

// Empty on success, else a message naming db1.mdb.
[[nodiscard]] std::string ShelveLocalBook(const std::string& db1, const LocalBook& book,
                                          const std::string& source);

} // namespace veltrane::localbook
