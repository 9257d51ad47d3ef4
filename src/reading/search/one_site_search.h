#pragma once
// A book search as plain calls: the request sent to a site, and its answer read into
// SearchResults with the profile's four patterns, in their fixed order (authors, ids, sub-ids,
// names). The reader's search and the command-line tools both search through these.
//
//     const SearchResults found = SearchSite(profile, keyword);
//     if (const std::optional<FoundBook> book = found.Book(0)) ...

#include "reading/search/search_results.h"
#include "reading/site/site_profile.h"
#include "text/text.h"

#include <functional>
#include <optional>

namespace veltrane {

// What the reader's window does between the steps of reading an answer. Left empty, the fixed
// profile reads the whole answer without stopping.
struct SearchPassHooks {
    // The profile a pass runs with, asked for before each pass.
    std::function<SiteProfile()> profile;
    // True when a newer search has taken over: asked after each pattern run and each pass.
    std::function<bool()> overtaken;
    // Runs after each pass (the window dispatches its pending events there).
    std::function<void()> afterPass;
};

// The site's answer to a search for `keyword` (the book name as typed, in the code page); the
// empty text when the site gave none.
[[nodiscard]] Text FetchSearchPage(const SiteProfile& profile, const Text& keyword);

// The answer page read with the profile's patterns. An empty pattern finds nothing. Nothing at
// all when `hooks.overtaken` said so.
[[nodiscard]] std::optional<SearchResults> CutSearchResults(const Text& page,
                                                            const SearchPassHooks& hooks);

// Searches the profile's site for `keyword`: the request, the answer and its results. An empty
// keyword is searched too; the reader refuses it before it gets here.
[[nodiscard]] SearchResults SearchSite(const SiteProfile& profile, const Text& keyword);

// The reader's words when the book name is empty, and when a search found no book id.
[[nodiscard]] Text MissingBookNameMessage();
[[nodiscard]] Text NoBookFoundMessage();

} // namespace veltrane
