/*
 * Turns models into the rows of text that the window's lists show. Each model gives one row per
 * item, in the model's order, through one helper that maps each item to its cells.
 */
#include "reading/list_rows.h"

namespace veltrane {
namespace {

template <typename Item, typename Cells>
ListRows RowsOf(const std::vector<Item>& items, Cells cells) {
    ListRows rows;
    // The full count is reserved first, so pushing every row never reallocates.
    rows.reserve(items.size());
    for (const Item& item : items)
        rows.push_back(cells(item));
    return rows;
}

} // namespace

ListRows SearchResultRows(const SearchResults& found) {
    return RowsOf(found.rows, [](const ResultRow& row) {
        return std::vector<Text>{row.name, row.author};
    });
}

ListRows ChapterTitleRows(const ChapterCatalogue& catalogue) {
    return RowsOf(catalogue.entries,
                  [](const CatalogueEntry& entry) { return std::vector<Text>{entry.title}; });
}

// Uses the same entries in the same order as ChapterTitleRows, so row k of the page list pairs
// with row k of the chapter list.
ListRows PageAddressRows(const ChapterCatalogue& catalogue) {
    return RowsOf(catalogue.entries,
                  [](const CatalogueEntry& entry) { return std::vector<Text>{entry.page}; });
}

ListRows ShelfRows(const std::vector<ShelfEntry>& shelf) {
    return RowsOf(shelf, [](const ShelfEntry& entry) {
        return std::vector<Text>{entry.bookName, entry.author, entry.chapterTitle, entry.siteName};
    });
}

} // namespace veltrane
