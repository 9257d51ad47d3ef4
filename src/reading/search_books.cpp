#include "reading/reader.h"

#include "reading/reader_view.h"
#include "reading/search_request.h"
#include "reading/site_profile.h"
#include "regex/regex_object.h"
#include "text/codepage.h"
#include "web/http_fetch.h"
#include "web/pending_events.h"

#include <functional>

namespace veltrane {
namespace {

// One pass over the answer page: `step` runs for every match, numbered from 1. An empty pattern
// (no profile for the site, or a field left empty) finds nothing: as a regular expression it
// would match the empty text once per position and turn any page, even a failed fetch, into
// "books" without ids. Events dispatched while the pattern runs may start a newer search, which
// owns the lists from then on: the pass then writes nothing.
using Overtaken = std::function<bool()>;
template <typename Step>
void RunPass(const Text& pattern, const Text& page, const Overtaken& overtaken, Step step) {
    if (pattern.empty())
        return;
    RegexObject regex;
    if (!regex.Create(pattern, true, false, true))
        return;
    const int n = regex.Execute(page);
    if (overtaken())
        return;
    for (int i = 1; i <= n; ++i)
        step(regex, i);
}

// The author pattern decides how many rows the result list gets.
void FillAuthors(Reader& reader, const Text& page, ListView& results, const Overtaken& overtaken) {
    const SiteProfile profile = reader.SelectedSiteProfile();
    RunPass(profile.authorPattern, page, overtaken, [&](const RegexObject& regex, int i) {
        const int row = results.InsertRow(NumberToText(i));
        results.SetCellText(row, 1, regex.SubMatchText(i, 1));
    });
}

void CollectBookIds(Reader& reader, const Text& page, const Overtaken& overtaken) {
    const SiteProfile profile = reader.SelectedSiteProfile();
    RunPass(profile.bookIdPattern, page, overtaken, [&](const RegexObject& regex, int i) {
        reader.Session().FoundBookIds.push_back(regex.SubMatchText(i, 1));
    });
}

void CollectBookSubIds(Reader& reader, const Text& page, const Overtaken& overtaken) {
    const SiteProfile profile = reader.SelectedSiteProfile();
    RunPass(profile.bookSubIdPattern, page, overtaken, [&](const RegexObject& regex, int i) {
        reader.Session().FoundBookSubIds.push_back(regex.SubMatchText(i, 1));
    });
}

// Names only overwrite the row numbers the author pass wrote; they never add a row.
void FillBookNames(Reader& reader, const Text& page, ListView& results,
                   const Overtaken& overtaken) {
    const SiteProfile profile = reader.SelectedSiteProfile();
    RunPass(profile.bookNamePattern, page, overtaken, [&](const RegexObject& regex, int i) {
        if (i - 1 < results.RowCount())
            results.SetCellText(i - 1, 0, regex.SubMatchText(i, 1));
    });
}

} // namespace

void Reader::SearchBooks() {
    view_.SearchResults().DeleteAllRows();
    const Text name = view_.BookName();
    if (name.empty()) {
        view_.Messages().ShowMessage(Gb("请输入书名！"), Gb("错误！"));
        return;
    }
    // Only a search that fetches is newer: an empty name touches neither the ids nor the panel,
    // so a search still reading its answer carries on to its end.
    const unsigned run = ++searchRun_;
    const Overtaken overtaken = [&] { return run != searchRun_; };
    session_.FoundBookIds.clear();
    session_.FoundBookSubIds.clear();

    const SiteProfile profile = SelectedSiteProfile();
    const SearchRequest request = BuildSearchRequest(profile, name);
    const Text page = HttpFetchSitePage(request.url, UndeclaredPageCharset(profile), request.method,
                                        request.body);
    if (overtaken())
        return;

    // The four passes in their fixed order, events dispatched after each; a search started from
    // those events has filled the list and the ids anew, and this one stops.
    ListView& results = view_.SearchResults();
    const std::function<void()> passes[] = {
        [&] { FillAuthors(*this, page, results, overtaken); },
        [&] { CollectBookIds(*this, page, overtaken); },
        [&] { CollectBookSubIds(*this, page, overtaken); },
        [&] { FillBookNames(*this, page, results, overtaken); },
    };
    for (const auto& pass : passes) {
        pass();
        ProcessPendingEvents();
        if (overtaken())
            return;
    }

    if (!session_.FoundBookIds.empty()) {
        results.SelectRow(0);
        view_.SetPanelVisible(Panel::SearchResults, true);
        const ComboBox& sites = view_.SiteChooser();
        session_.CurrentSiteName = sites.ItemText(sites.SelectedItem());
    } else {
        view_.Messages().ShowMessage(Gb("请检查输入的书名是否正确或该网站不存在此图书！"),
                                     Gb("错误信息"));
    }
}

} // namespace veltrane
