#include "reading/reader.h"

#include "reading/list_rows.h"
#include "reading/reader_view.h"
#include "reading/search/one_site_search.h"
#include "reading/site/site_profile.h"
#include "text/codepage.h"
#include "web/pending_events.h"

namespace veltrane {

void Reader::SearchBooks() {
    view_.SearchResults().DeleteAllRows();
    const Text name = view_.BookName();
    if (name.empty()) {
        view_.Messages().ShowMessage(MissingBookNameMessage(), Gb("错误！"));
        return;
    }
    // Only a search that fetches is newer: an empty name touches neither the results nor the
    // panel, so a search still reading its answer carries on to its end.
    const unsigned run = ++searchRun_;
    const auto overtaken = [this, run] { return run != searchRun_; };
    session_.FoundBooks = {};

    // The search goes to the site chosen when it starts, and its results carry that profile:
    // a site picked while it runs is where the next search goes.
    const SiteProfile site = SearchSiteProfile();
    const Text page = FetchSearchPage(site, name);
    if (overtaken())
        return;
    // Events are dispatched after each pass; a search started from them presents its own
    // results, and this one stops.
    std::optional<SearchResults> found = CutSearchResults(
        page, {[site] { return site; }, overtaken, [] { ProcessPendingEvents(); }});
    if (!found)
        return;
    found->siteName = site.siteName;
    found->profile = site;
    PresentSearchResults(std::move(*found));
}

// The list shows the rows of the results; a search that found a book id selects the first row and
// opens the panel. The open book keeps its own site: only opening a result changes it.
void Reader::PresentSearchResults(SearchResults found) {
    session_.FoundBooks = std::move(found);
    ListView& results = view_.SearchResults();
    results.SetRows(SearchResultRows(session_.FoundBooks));
    if (session_.FoundBooks.FoundAny()) {
        results.SelectRow(0);
        view_.SetPanelVisible(Panel::SearchResults, true);
    } else {
        view_.Messages().ShowMessage(NoBookFoundMessage(), Gb("错误信息"));
    }
}

} // namespace veltrane
