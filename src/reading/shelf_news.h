#pragma once
// What the shelf's "更新" column says of a book's last update check: "3 章新", "1 章待更新",
// or why the book could not be checked. Texts in the code page.

#include "store/shelf_update_store.h"
#include "text/text.h"

namespace veltrane {

// Empty when the check found nothing to tell.
[[nodiscard]] Text ShelfNewsText(const ShelfCheck& check);
// True when the book has chapters to read or to fetch again.
[[nodiscard]] bool HasNews(const ShelfCheck& check);

} // namespace veltrane
