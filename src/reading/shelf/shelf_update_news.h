#pragma once
// What the shelf's "更新" column says of a book's last update check: "3 章新", "1 章待更新",
// or why the book could not be checked. Texts in the code page.

#include "reading/shelf/shelf_entry.h"
#include "store/shelf_update_store.h"
#include "text/text.h"

#include <functional>
#include <vector>

namespace veltrane {

// Empty when the check found nothing to tell.
[[nodiscard]] Text ShelfNewsText(const ShelfCheck& check);
// True when the book has chapters to read or to fetch again.
[[nodiscard]] bool HasNews(const ShelfCheck& check);
// The shelf with the books that have news first; within each group the order is kept.
[[nodiscard]] std::vector<ShelfEntry>
BooksWithNewsFirst(std::vector<ShelfEntry> shelf,
                   const std::function<bool(const ShelfEntry&)>& hasNews);

} // namespace veltrane
