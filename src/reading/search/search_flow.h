#pragma once
// Searching one site from the window: the sites the chooser lists (SiteList), where the next
// search goes, the search itself, and its results, which the results list shows. The results
// carry the profile they were found with, so a book opened from them reads that site whatever
// the chooser says later.

#include "reading/search/search_results.h"
#include "reading/site/site_list.h"
#include "reading/site/site_profile.h"

#include <optional>

namespace veltrane {

class ReaderView;
class RecordSetStore;

class SearchFlow {
public:
    // siteStore is bound to sk.mdb.
    SearchFlow(ReaderView& view, RecordSetStore& siteStore);

    // sk.mdb's profiles listed in the site chooser (with "全部书库" after two or more). The
    // selection stays where it was, on the first item when there was none.
    void LoadSites();
    [[nodiscard]] const SiteList& Sites() const { return sites_; }
    // Whether the chooser stands on "全部书库": the next search goes to every site.
    [[nodiscard]] bool AllSitesChosen() const;
    // The chooser stands on the site named, when it lists it: a book opened from the shelf or
    // moved by 换源 makes its site the one the next search goes to.
    void SelectSite(const Text& siteName);
    // The profile of the site selected in the chooser, looked up afresh: where the next search
    // goes. "全部书库" names no profile and gives the empty one.
    [[nodiscard]] SiteProfile SearchSiteProfile();

    // Searches the chosen site for the book name typed; the results list shows what it found.
    void Search();
    // The last search's results, as the results list shows them.
    [[nodiscard]] const SearchResults& Found() const { return found_; }
    // The results list no longer holds this flow's rows (the search of every site took it).
    void ForgetFound() { found_ = {}; }
    // The book of the selected result row; nothing when no row is selected or the row lacks an
    // id or a sub-id.
    [[nodiscard]] std::optional<FoundBook> SelectedBook() const;
    // A search still running stops at its next check.
    void Abandon() { ++searchRun_; }

private:
    void Present(SearchResults found);

    ReaderView& view_;
    RecordSetStore& siteStore_;
    SiteList sites_;
    SearchResults found_;
    // Bumped when a search starts. A run that finds its number changed after dispatching events
    // was overtaken by a newer one, which has already filled the list; it stops.
    unsigned searchRun_ = 0;
};

} // namespace veltrane
