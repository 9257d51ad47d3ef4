#pragma once
// The reader's search of every site at once ("全部书库" in the site chooser): the result list
// fills as each site answers, one row per book with the sites that have it, under a line that
// counts the sites done and the books found. Opening a row opens the book from its first site
// exactly as a one-site search with that site chosen would, so everything after it (catalogue,
// chapters, bookshelf) is the one-site reading.

#include "reading/search/all_sites_requests.h"
#include "reading/search/merged_books.h"
#include "reading/site/site_list.h"
#include "text/text.h"

#include <memory>
#include <vector>

namespace veltrane {

class ComboBox;
class Reader;
class ReaderView;
class RecordSetStore;

// The line over a search of every site, and the control that stops it.
class SearchProgressView {
public:
    virtual ~SearchProgressView() = default;
    // `running`: the stop control is offered. `details` tells each site's outcome, a line each.
    virtual void ShowSearchProgress(const Text& line, const Text& details, bool running) = 0;
    virtual void HideSearchProgress() = 0;
};

// "已搜索 12/20 个书库，找到 37 本", then how many sites were cut and how many failed or ran out
// of time, when any did.
[[nodiscard]] Text SearchProgressLine(int sitesDone, int sites, int books, int sitesCut,
                                      int sitesFailed = 0);
// One site's outcome for the reader: "演示书库：找到 3 本", "：没有找到", "：超时", "：失败（…）".
[[nodiscard]] Text SiteOutcomeLine(const SiteSearchOutcome& outcome);

class AllSitesSearchFlow {
public:
    AllSitesSearchFlow(Reader& reader, ReaderView& view, RecordSetStore& siteStore,
                       SearchProgressView& progress, AllSitesSearchLimits limits = {});
    ~AllSitesSearchFlow();

    // Searches every profile for the book name; a search still running stops first.
    void Search();
    // Stops a running search where it stands: its rows stay, nothing lands afterwards.
    void Stop();
    // A one-site search took the list: its rows are no longer this search's.
    void LetGoOfResults();
    // Opens the selected row from its first site; rows of a one-site search open as ever.
    void OpenSelectedBook();

    [[nodiscard]] bool IsRunning() const;
    [[nodiscard]] const std::vector<MergedBook>& Books() const { return ranked_; }
    // Every site that has the book of result row `row`; empty when the list holds no row of
    // this search there.
    [[nodiscard]] Text SitesOfRow(int row) const;

private:
    void SiteAnswered(int site, const SiteSearchOutcome& outcome, const SearchResults& found);
    void Present();
    void ShowProgress();

    Reader& reader_;
    ReaderView& view_;
    RecordSetStore& siteStore_;
    SearchProgressView& progress_;
    AllSitesSearchLimits limits_;
    std::unique_ptr<AllSitesSearch> search_;
    std::vector<SiteProfile> profiles_; // as searched, in the chooser's order
    Text keyword_;
    MergedBooks merged_;
    std::vector<MergedBook> ranked_; // as the list shows them
    bool showing_ = false;           // the list holds this search's rows
    int sites_ = 0;
    int sitesDone_ = 0;
    int sitesCut_ = 0;
    int sitesFailed_ = 0;
    Text details_; // SiteOutcomeLine of every site that has answered, in the order they did
};

} // namespace veltrane
