#include "reading/reader.h"

#include "reading/book_search.h"
#include "reading/list_rows.h"
#include "reading/reader_view.h"
#include "reading/site_profile.h"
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

    const Text page = FetchSearchPage(SelectedSiteProfile(), name);
    if (overtaken())
        return;
    // The passes run with the site selected at each of them, events dispatched after each; a
    // search started from those events presents its own results, and this one stops.
    std::optional<SearchResults> found =
        CutSearchResults(page, {[this] { return SelectedSiteProfile(); }, overtaken,
                                [] { ProcessPendingEvents(); }});
    if (!found)
        return;
    PresentSearchResults(std::move(*found));
}

// The list shows the rows of the results; a search that found a book id selects the first row,
// opens the panel and makes the selected site the current one.
void Reader::PresentSearchResults(SearchResults found) {
    const ComboBox& sites = view_.SiteChooser();
    found.siteName = sites.ItemText(sites.SelectedItem());
    session_.FoundBooks = std::move(found);
    ListView& results = view_.SearchResults();
    results.SetRows(SearchResultRows(session_.FoundBooks));
    if (session_.FoundBooks.FoundAny()) {
        results.SelectRow(0);
        view_.SetPanelVisible(Panel::SearchResults, true);
        session_.CurrentSiteName = session_.FoundBooks.siteName;
    } else {
        view_.Messages().ShowMessage(NoBookFoundMessage(), Gb("错误信息"));
    }
}

} // namespace veltrane
