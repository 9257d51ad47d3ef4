#pragma once
// The HTML of every page of the demo site, laid out the way small GBK novel sites lay out theirs:
// a search form posted as "searchclass=1&searchkey=...", a results table, a chapter list of
// <dd><a href="N.html"> rows and chapter pages whose title stands in <h1> and whose body stands in
// <div id="content">. Pages are UTF-8 here; the site encodes them for the wire.

#include "demo_library.h"

#include <string>
#include <string_view>
#include <vector>

namespace veltrane::demo {

// The site's name, shown on every page and used as the profile's site name.
inline constexpr std::string_view kSiteName = "演示书库";

// "/book/<subId>/<id>/": the book's chapter list; its chapters are "<n>.html" beside it.
[[nodiscard]] std::string BookPath(const DemoBook& book);

[[nodiscard]] std::string StartPage();
[[nodiscard]] std::string SearchFormPage();
// `key` is what was searched for, echoed (escaped) above the results.
[[nodiscard]] std::string SearchResultsPage(std::string_view key,
                                            const std::vector<const DemoBook*>& books);
[[nodiscard]] std::string ChapterListPage(const DemoBook& book);
[[nodiscard]] std::string ChapterPage(const DemoBook& book, int n);
[[nodiscard]] std::string NotFoundPage();

// Escapes &, <, > and " for HTML text and attribute values.
[[nodiscard]] std::string EscapeHtml(std::string_view text);

} // namespace veltrane::demo
