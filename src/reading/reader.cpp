#include "reading/reader.h"

#include "reading/reader_view.h"
#include "reading/site/site_profile.h"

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

void Reader::LoadSites() {
    sites_.Load(EverySiteProfile(siteStore_));
    ComboBox& chooser = view_.SiteChooser();
    const int selected = chooser.SelectedItem();
    chooser.ClearItems();
    const std::vector<Text> items = sites_.Items();
    for (const Text& item : items)
        chooser.AppendItem(item);
    chooser.SelectItem(selected >= 0 && selected < static_cast<int>(items.size()) ? selected : 0);
}

bool Reader::AllSitesChosen() const {
    return sites_.IsAllSites(view_.SiteChooser().SelectedItem());
}

// "全部书库" names no profile, and gives the empty one: its search is the all-sites flow's.
SiteProfile Reader::SearchSiteProfile() {
    if (AllSitesChosen())
        return {};
    return FindSiteProfile(siteStore_, sites_.SiteName(view_.SiteChooser().SelectedItem()));
}

} // namespace veltrane
