#pragma once
// The reading workflows: search, opening a book, chapter display and navigation, the bookshelf
// and the reader settings. They run on the window's thread, talk to the window only through
// ReaderView, and may be re-entered from the pending events they dispatch; the last chapter
// display to finish decides the page shown.

#include "reading/chapter_cut.h"
#include "reading/read_ahead.h"
#include "reading/reading_session.h"
#include "text/text.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace veltrane {

class BookStore;
class ReaderView;
class ShelfUpdateStore;
struct BookToDownload;
class RecordSetStore;
struct BookKey;
struct ChapterText;
struct SiteProfile;

class Reader {
public:
    // readerStore is bound to db1.mdb, siteStore to sk.mdb; chapterFile is where 1.html goes.
    Reader(ReaderView& view, RecordSetStore& readerStore, RecordSetStore& siteStore,
           std::string chapterFile);

    ReadingSession& Session() { return session_; }
    // books.db: a book with a complete copy there is read from it, without asking the site.
    void SetOfflineBooks(const BookStore* books) { offlineBooks_ = books; }
    // books.db's shelf update tables: a chapter of a shelved book shown as a placeholder is
    // marked there (shown_placeholder.h). Null marks nothing.
    void SetShelfUpdates(ShelfUpdateStore* updates) { shelfUpdates_ = updates; }
    // The book of the selected shelf row, as its entry and its site's profile give it; nothing
    // when no row is selected or its entry is gone. The profile is empty for an unknown site.
    [[nodiscard]] std::optional<BookToDownload> SelectedShelfBook();
    const std::string& ChapterFile() const { return chapterFile_; }

    // Book search
    void SearchBooks();
    // Chapter catalogue. A result row without an id or a sub-id (or no row selected) opens
    // nothing: the session keeps its book and the results panel stays open.
    void OpenSelectedBook();
    void LoadChapterCatalogue();
    // The lists filled from one chapter-list page alone (no next page followed).
    void FillChapterLists(const Text& page);
    // The session takes the catalogue, and the chapter and page lists show it.
    void FillChapterLists(ChapterCatalogue catalogue);
    // Chapter display
    void ShowChapter(int index);
    // Reading ahead: the chapters after the one shown (and the one before) fetched in the
    // background, so that a turn to them needs no request. 0 chapters (the default) is off, and
    // every display then fetches its chapter as always. A change applies from the next display.
    void SetReadAheadChapters(int chapters);
    [[nodiscard]] int ReadAheadChapters() const { return readAhead_.Chapters(); }
    [[nodiscard]] const ReadAhead& ChaptersReadAhead() const { return readAhead_; }
    // Chapter navigation. A move whose target is not a row of the chapter list is refused with
    // the boundary message; after a move the selection stands on the chapter shown.
    void NextChapter();
    void PreviousChapter();
    void OnChapterActivated();
    // Bookshelf
    // The order the shelf is listed in, from its entries in the table's order; unset, the
    // table's order itself. It applies from the next listing; ReorderShelf lists the shelf as
    // last read again at once, with the selected entry still selected.
    using ShelfOrder = std::function<std::vector<ShelfEntry>(std::vector<ShelfEntry>)>;
    void SetShelfOrder(ShelfOrder order) { shelfOrder_ = std::move(order); }
    void ReorderShelf();
    void RefreshBookshelf();
    void AddToBookshelf();
    void DeleteBookmark();
    void LoadBookmark();
    void UpdateBookmark();
    // The place in the chapter: comfort.db keeps it for each shelved book beside its bookmark
    // (empty: places are not kept). The view tells where the reader stands in the chapter shown;
    // it is written when the bookmark is, when the reader leaves the book for another and when
    // KeepPlace is called (the window does at its close), never at each scroll.
    void SetPlaceFile(std::string databasePath) { placeFile_ = std::move(databasePath); }
    void NotePlace(double fraction, std::string paragraph);
    void KeepPlace();
    // At close: offers to put the current book on the shelf when its name is not there.
    void OfferShelvingOnClose();
    // At close, after the question: every workflow still running stops at its next check, so no
    // display writes the page or a bookmark for a window that is going.
    void AbandonRunningWorkflows();
    // The open book goes on from another site's copy of it (换源).
    void SwitchSite(const FoundBook& target);
    // Reader settings
    void LoadReaderSettings();
    void SaveReaderSettings();
    // What the reader's own choices (replacement rules, script) make of a chapter of `book` on
    // its way to the page. The bookmark, books.db and the site see the chapter as the site gave
    // it. The shaping may dispatch pending events (a rule's regular expression does).
    using ChapterShaping = std::function<ChapterText(const ChapterText&, const BookKey& book)>;
    void SetChapterShaping(ChapterShaping shaping) { shaping_ = std::move(shaping); }
    [[nodiscard]] const ChapterShaping& Shaping() const { return shaping_; }
    // The chapter shown is drawn again with the choices now in force, when a chapter row is
    // selected, as a change of font size does.
    void ShowCurrentChapterAgain();

    // The profile of the site selected in the site chooser, looked up afresh.
    [[nodiscard]] SiteProfile SelectedSiteProfile();

private:
    // The session takes the results, and the results list shows them.
    void PresentSearchResults(SearchResults found);
    // The book and site names of the selected shelf entry; both empty with none selected.
    [[nodiscard]] std::pair<Text, Text> SelectedShelfKey() const;
    // The address chapter `index` of the open book is fetched from.
    [[nodiscard]] Text ChapterUrl(int index) const;
    // Loads the catalogue of the book just made current, shows `chapter` and selects its row;
    // the page opens at `place` when given.
    void ShowOpenedBook(int chapter, std::optional<ChapterPlace> place = std::nullopt);
    // Whether the current book is on the shelf as last read.
    [[nodiscard]] bool CurrentBookShelved() const;
    // Writes the place in the chapter shown for the current book.
    void SaveCurrentPlace();
    // Tells the shelf whether chapter `index`, about to be shown, is a placeholder.
    // `cutWith` is the profile it was cut with; null for a stored chapter.
    void NoteShownPlaceholder(int index, const ChapterText& chapter, const SiteProfile* cutWith);
    // The current book's complete copy, when it has one: its chapter `index`, and its
    // catalogue.
    [[nodiscard]] std::optional<ChapterText> StoredChapter(int index) const;
    [[nodiscard]] std::optional<ChapterCatalogue> StoredCatalogue() const;
    // Fetches the chapter at `url`, every page of it, and cuts it with the selected site's
    // profile, which it tells in `cutWith` when given.
    [[nodiscard]] ChapterText FetchChapter(const Text& url, SiteProfile* cutWith = nullptr);
    // The chapter at `url` for the display of chapter `index`: read ahead when it was (waited
    // for when on its way), else fetched. `cutWith` is the profile it was cut with.
    [[nodiscard]] ChapterText ChapterFromSite(int index, const Text& url, SiteProfile& cutWith);
    // After chapter `index` from `url` is shown: its neighbours are read ahead.
    void ReadAround(int index, const Text& url, const SiteProfile& cutWith,
                    const ChapterText& chapter);

    ReaderView& view_;
    RecordSetStore& readerStore_;
    RecordSetStore& siteStore_;
    std::string chapterFile_;
    std::string placeFile_;
    const BookStore* offlineBooks_ = nullptr;
    ShelfUpdateStore* shelfUpdates_ = nullptr;
    ReadingSession session_;
    // Bumped when a search or a catalogue load starts. A run that finds its number changed after
    // dispatching events was overtaken by a newer one, which has already filled the lists; it
    // stops instead of mixing its matches into them. A chapter display that sees the catalogue
    // number change belongs to a book no longer open and stops too.
    unsigned searchRun_ = 0;
    unsigned catalogueRun_ = 0;
    ReadAhead readAhead_;
    ChapterShaping shaping_;
    ShelfOrder shelfOrder_;
    std::vector<ShelfEntry> storedShelf_; // the shelf as last read, in the table's order
};

// The chapter page: colour and heading level from the two combo-box selections.
[[nodiscard]] Text BackgroundColourText(int selection);
[[nodiscard]] Text ChapterPageText(int backgroundSelection, int fontSizeSelection,
                                   const Text& title, const Text& body);

} // namespace veltrane
