#pragma once
// The rows each list of the window shows for a model: one call of ListView::SetRows presents
// them.

#include "reading/search/search_results.h"
#include "reading/shelf/shelf_entry.h"
#include "reading/site/catalogue_cut.h"

#include <vector>

namespace veltrane {

using ListRows = std::vector<std::vector<Text>>;

// Name and author.
[[nodiscard]] ListRows SearchResultRows(const SearchResults& found);
// The chapter list: each chapter's title; the hidden page list: its page address as listed.
[[nodiscard]] ListRows ChapterTitleRows(const ChapterCatalogue& catalogue);
[[nodiscard]] ListRows PageAddressRows(const ChapterCatalogue& catalogue);
// Book name, author, the title of the chapter last shown, site.
[[nodiscard]] ListRows ShelfRows(const std::vector<ShelfEntry>& shelf);

} // namespace veltrane
