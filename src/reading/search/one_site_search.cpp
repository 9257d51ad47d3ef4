#include "reading/search/one_site_search.h"

#include "reading/search/search_request.h"
#include "regex/regex_object.h"
#include "text/codepage.h"
#include "web/http_fetch.h"

namespace veltrane {
namespace {

enum class PassEnd { Done, Overtaken, Stopped };

// One pass over the answer page: `step` runs for every match, numbered from 1. An empty pattern
// (no profile for the site, or a field left empty) finds nothing: as a regular expression it
// would match the empty text once per position and turn any page, even a failed fetch, into
// "books" without ids. Events dispatched while the pattern runs may start a newer search: the
// pass then takes nothing and says so. A run stopped by its budget or a limit is told apart from
// one that found nothing.
template <typename Step>
[[nodiscard]] PassEnd RunPass(const Text& pattern, const Text& page, const SearchPassHooks& hooks,
                              Step step) {
    if (pattern.empty())
        return PassEnd::Done;
    RegexObject regex;
    if (!regex.Create(pattern, true, false, true))
        return PassEnd::Done;
    const int n = regex.Execute(page);
    if (hooks.overtaken && hooks.overtaken())
        return PassEnd::Overtaken;
    if (regex.LastRunEnd() != RegexRunEnd::Finished)
        return PassEnd::Stopped;
    for (int i = 1; i <= n; ++i)
        step(regex, i);
    return PassEnd::Done;
}

// The author pattern decides how many rows there are; each row starts with its number as its
// name.
PassEnd ReadAuthors(const Text& page, const SiteProfile& profile, const SearchPassHooks& hooks,
                    SearchResults& found) {
    return RunPass(profile.authorPattern, page, hooks, [&](const RegexObject& regex, int i) {
        found.rows.push_back({NumberToText(i), regex.SubMatchText(i, 1)});
    });
}

PassEnd ReadBookIds(const Text& page, const SiteProfile& profile, const SearchPassHooks& hooks,
                    SearchResults& found) {
    return RunPass(profile.bookIdPattern, page, hooks, [&](const RegexObject& regex, int i) {
        found.bookIds.push_back(regex.SubMatchText(i, 1));
    });
}

PassEnd ReadBookSubIds(const Text& page, const SiteProfile& profile, const SearchPassHooks& hooks,
                       SearchResults& found) {
    return RunPass(profile.bookSubIdPattern, page, hooks, [&](const RegexObject& regex, int i) {
        found.bookSubIds.push_back(regex.SubMatchText(i, 1));
    });
}

// Names only overwrite the row numbers the author pass wrote; they never add a row.
PassEnd ReadBookNames(const Text& page, const SiteProfile& profile, const SearchPassHooks& hooks,
                      SearchResults& found) {
    return RunPass(profile.bookNamePattern, page, hooks, [&](const RegexObject& regex, int i) {
        if (static_cast<std::size_t>(i) <= found.rows.size())
            found.rows[static_cast<std::size_t>(i - 1)].name = regex.SubMatchText(i, 1);
    });
}

} // namespace

std::optional<FoundBook> SearchResults::Book(int row) const {
    const auto k = static_cast<std::size_t>(row);
    if (row < 0 || k >= rows.size() || k >= bookIds.size() || k >= bookSubIds.size())
        return std::nullopt;
    return FoundBook{rows[k].name, rows[k].author, bookIds[k], bookSubIds[k], siteName};
}

Text FetchSearchPage(const SiteProfile& profile, const Text& keyword) {
    const SearchRequest request = BuildSearchRequest(profile, keyword);
    return HttpFetchSitePage(request.url, UndeclaredPageCharset(profile), request.method,
                             request.body);
}

std::optional<SearchResults> CutSearchResults(const Text& page, const SearchPassHooks& hooks) {
    using Pass =
        PassEnd (*)(const Text&, const SiteProfile&, const SearchPassHooks&, SearchResults&);
    struct NamedPass {
        Pass pass;
        const char* field;
    };
    static constexpr NamedPass kPasses[] = {{ReadAuthors, "作者正则"},
                                            {ReadBookIds, "书号正则"},
                                            {ReadBookSubIds, "书号前缀正则"},
                                            {ReadBookNames, "书名正则"}};
    SearchResults found;
    for (const NamedPass& named : kPasses) {
        const SiteProfile profile = hooks.profile ? hooks.profile() : SiteProfile();
        const PassEnd end = named.pass(page, profile, hooks, found);
        if (end == PassEnd::Overtaken)
            return std::nullopt;
        // One pattern that ran out is the search's whole budget: the answer is not read further,
        // so a slow profile costs one run, not one per pattern.
        if (end == PassEnd::Stopped) {
            found.stoppedPattern = named.field;
            return found;
        }
        if (hooks.afterPass)
            hooks.afterPass();
        if (hooks.overtaken && hooks.overtaken())
            return std::nullopt;
    }
    return found;
}

SearchResults SearchSite(const SiteProfile& profile, const Text& keyword) {
    const Text page = FetchSearchPage(profile, keyword);
    SearchResults found = *CutSearchResults(page, {[&] { return profile; }, {}, {}});
    found.siteName = profile.siteName;
    return found;
}

Text MissingBookNameMessage() {
    return Gb("请输入书名！");
}

Text NoBookFoundMessage() {
    return Gb("请检查输入的书名是否正确或该网站不存在此图书！");
}

} // namespace veltrane
