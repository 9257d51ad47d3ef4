#include "reading/search/search_flow.h"

#include "reading/list_rows.h"
#include "reading/reader_view.h"
#include "reading/search/one_site_search.h"
#include "reading/site/site_profile.h"
#include "text/codepage.h"
#include "web/pending_events.h"

namespace veltrane {

SearchFlow::SearchFlow(ReaderView& view, RecordSetStore& siteStore)
    : view_(view), siteStore_(siteStore) {}

void SearchFlow::LoadSites() {
    sites_.Load(EverySiteProfile(siteStore_));
    ComboBox& chooser = view_.SiteChooser();
    const int selected = chooser.SelectedItem();
    chooser.ClearItems();
    const std::vector<Text> items = sites_.Items();
    for (const Text& item : items)
        chooser.AppendItem(item);
    chooser.SelectItem(selected >= 0 && selected < static_cast<int>(items.size()) ? selected : 0);
}

void SearchFlow::SelectSite(const Text& siteName) {
    for (int i = 0; i < sites_.SiteCount(); ++i) {
        if (sites_.SiteName(i) == siteName) {
            view_.SiteChooser().SelectItem(i);
            return;
        }
    }
}

bool SearchFlow::AllSitesChosen() const {
    return sites_.IsAllSites(view_.SiteChooser().SelectedItem());
}

SiteProfile SearchFlow::SearchSiteProfile() {
    if (AllSitesChosen())
        return {};
    return FindSiteProfile(siteStore_, sites_.SiteName(view_.SiteChooser().SelectedItem()));
}

std::optional<FoundBook> SearchFlow::SelectedBook() const {
    return found_.Book(view_.SearchResults().SelectedRow());
}

void SearchFlow::Search() {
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
    found_ = {};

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
    Present(std::move(*found));
}

// The list shows the rows of the results; a search that found a book id selects the first row and
// opens the panel. The open book keeps its own site: only opening a result changes it.
void SearchFlow::Present(SearchResults found) {
    found_ = std::move(found);
    ListView& results = view_.SearchResults();
    results.SetRows(SearchResultRows(found_));
    if (found_.FoundAny()) {
        results.SelectRow(0);
        view_.SetPanelVisible(Panel::SearchResults, true);
    } else {
        view_.Messages().ShowMessage(NoBookFoundMessage(), Gb("错误信息"));
    }
}

} // namespace veltrane
