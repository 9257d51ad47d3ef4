#include "reading/reader.h"

#include "reading/site/site_profile.h"

#include <utility>

namespace veltrane {

Reader::Reader(ReaderView& view, RecordSetStore& readerStore, RecordSetStore& siteStore,
               std::string chapterFile)
    : siteStore_(siteStore), preferences_(view, readerStore), search_(view, siteStore),
      book_(
          view, [this] { return preferences_.Choices(); }, std::move(chapterFile)),
      shelf_(view, readerStore, siteStore, search_, book_) {
    book_.SetShelf(&shelf_);
}

void Reader::OpenSelectedBook() {
    if (const std::optional<FoundBook> book = search_.SelectedBook())
        book_.Open(*book, search_.Found().profile);
}

// The book moves to the profile the other site has now; the chooser follows it, as it does to a
// bookmark's site.
void Reader::SwitchSite(const FoundBook& target) {
    if (book_.SwitchSite(target, FindSiteProfile(siteStore_, target.siteName)))
        search_.SelectSite(target.siteName);
}

void Reader::ChooseFontSize(int choice) {
    preferences_.ChooseFontSize(choice);
    book_.ShowCurrentChapterAgain();
}

void Reader::ChooseBackground(int choice) {
    preferences_.ChooseBackground(choice);
    book_.ShowCurrentChapterAgain();
}

// Both parts stop as if a newer search and a newer book had started.
void Reader::AbandonRunningWorkflows() {
    search_.Abandon();
    book_.Abandon();
}

} // namespace veltrane
