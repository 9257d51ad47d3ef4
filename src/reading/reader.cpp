#include "reading/reader.h"

#include "reading/all_sites_search_flow.h"
#include "reading/reader_view.h"
#include "reading/site_profile.h"

#include <utility>

namespace veltrane {

Reader::Reader(ReaderView& view, RecordSetStore& readerStore, RecordSetStore& siteStore,
               std::string chapterFile)
    : view_(view), readerStore_(readerStore), siteStore_(siteStore),
      chapterFile_(std::move(chapterFile)) {}

// Both numbers change as if a newer search and a newer book had started: every running search,
// catalogue load and chapter display then finds itself overtaken and stops.
void Reader::AbandonRunningWorkflows() {
    ++searchRun_;
    ++catalogueRun_;
    readAhead_.Drop();
}

SiteProfile Reader::SelectedSiteProfile() {
    const ComboBox& sites = view_.SiteChooser();
    // "全部书库" names no profile: the open book's own site is the one read.
    if (AllSitesChosen(sites))
        return FindSiteProfile(siteStore_, session_.CurrentSiteName);
    return FindSiteProfile(siteStore_, sites.ItemText(sites.SelectedItem()));
}

} // namespace veltrane
