#pragma once
// The reading workflows as the window and the tools reach them: a thin composition of the
// search (SearchFlow), the open book (OpenBook, whose session is its own), the bookshelf
// (Bookshelf) and the two settings-panel choices (ReaderPreferences). The parts run on the
// window's thread and talk to the window only through ReaderView.

#include "reading/book/open_book.h"
#include "reading/preferences/reader_preferences.h"
#include "reading/search/search_flow.h"
#include "reading/shelf/book_download.h"
#include "reading/shelf/bookshelf.h"

#include <optional>
#include <string>
#include <vector>

namespace veltrane {

class ReaderView;
class RecordSetStore;

class Reader {
public:
    // readerStore is bound to db1.mdb, siteStore to sk.mdb; chapterFile is where 1.html goes.
    Reader(ReaderView& view, RecordSetStore& readerStore, RecordSetStore& siteStore,
           std::string chapterFile);
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    [[nodiscard]] SearchFlow& Search() { return search_; }
    [[nodiscard]] OpenBook& Book() { return book_; }
    [[nodiscard]] Bookshelf& Shelf() { return shelf_; }
    [[nodiscard]] ReaderPreferences& Preferences() { return preferences_; }
    // The open book's session, to read.
    [[nodiscard]] const ReadingSession& Session() const { return book_.Session(); }

    // Sites and search
    void LoadSites() { search_.LoadSites(); }
    [[nodiscard]] const SiteList& Sites() const { return search_.Sites(); }
    [[nodiscard]] bool AllSitesChosen() const { return search_.AllSitesChosen(); }
    [[nodiscard]] SiteProfile SearchSiteProfile() { return search_.SearchSiteProfile(); }
    void SearchBooks() { search_.Search(); }
    [[nodiscard]] const SearchResults& Found() const { return search_.Found(); }
    // Opens the selected result row from the site it was found on. A row without an id or a
    // sub-id (or no row selected) opens nothing: the open book stays and the panel stays open.
    void OpenSelectedBook();
    // Opens `book` from `site`, as a one-site search of that site would open it.
    void OpenFoundBook(const FoundBook& book, const SiteProfile& site) { book_.Open(book, site); }

    // The open book
    void LoadChapterCatalogue() { book_.LoadChapterCatalogue(); }
    void FillChapterLists(const Text& page) { book_.FillChapterLists(page); }
    void FillChapterLists(ChapterCatalogue catalogue) {
        book_.FillChapterLists(std::move(catalogue));
    }
    void ShowChapter(int index) { book_.ShowChapter(index); }
    void ShowCurrentChapterAgain() { book_.ShowCurrentChapterAgain(); }
    void NextChapter() { book_.NextChapter(); }
    void PreviousChapter() { book_.PreviousChapter(); }
    void OnChapterActivated() { book_.OnChapterActivated(); }
    void SetReadAheadChapters(int chapters) { book_.SetReadAheadChapters(chapters); }
    [[nodiscard]] int ReadAheadChapters() const { return book_.ChaptersReadAhead().Chapters(); }
    [[nodiscard]] const ReadAhead& ChaptersReadAhead() const { return book_.ChaptersReadAhead(); }
    void NotePlace(double fraction, std::string paragraph) {
        book_.NotePlace(fraction, std::move(paragraph));
    }
    void SetChapterShaping(OpenBook::ChapterShaping shaping) {
        book_.SetChapterShaping(std::move(shaping));
    }
    [[nodiscard]] const OpenBook::ChapterShaping& Shaping() const { return book_.Shaping(); }
    void SetOfflineBooks(const BookStore* books) { book_.SetOfflineBooks(books); }
    void SetShelfUpdates(ShelfUpdateStore* updates) { book_.SetShelfUpdates(updates); }
    [[nodiscard]] const std::string& ChapterFile() const { return book_.ChapterFile(); }
    // The open book goes on from another site's copy of it (换源).
    void SwitchSite(const FoundBook& target);

    // The bookshelf
    using ShelfOrder = Bookshelf::Order;
    void SetShelfOrder(ShelfOrder order) { shelf_.SetOrder(std::move(order)); }
    void ReorderShelf() { shelf_.Reorder(); }
    void RefreshBookshelf() { shelf_.Refresh(); }
    [[nodiscard]] const std::vector<ShelfEntry>& ShelfListed() const { return shelf_.Listed(); }
    [[nodiscard]] std::optional<ShelfEntry> SelectedShelfEntry() const {
        return shelf_.SelectedEntry();
    }
    [[nodiscard]] std::optional<BookToDownload> SelectedShelfBook() {
        return shelf_.SelectedBook();
    }
    void AddToBookshelf() { shelf_.Add(); }
    void DeleteBookmark() { shelf_.DeleteSelected(); }
    void LoadBookmark() { shelf_.LoadSelected(); }
    void SetPlaceFile(std::string databasePath) { shelf_.SetPlaceFile(std::move(databasePath)); }
    void KeepPlace() { shelf_.KeepPlace(); }
    void OfferShelvingOnClose() { shelf_.OfferShelvingOnClose(); }

    // The settings panel's choices: kept at once, and the chapter shown drawn again.
    void LoadReaderSettings() { preferences_.Load(); }
    void ChooseFontSize(int choice);
    void ChooseBackground(int choice);
    [[nodiscard]] PageChoices Choices() const { return preferences_.Choices(); }

    // At close, after the question: every workflow still running stops at its next check, so no
    // display writes the page or a bookmark for a window that is going.
    void AbandonRunningWorkflows();

private:
    RecordSetStore& siteStore_;
    ReaderPreferences preferences_;
    SearchFlow search_;
    OpenBook book_;
    Bookshelf shelf_;
};

} // namespace veltrane
