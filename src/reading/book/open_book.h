#pragma once
// The book open now, and everything that reads it: its catalogue, the display of a chapter,
// moving between chapters, reading ahead, the place in the chapter, its stored copy and 换源.
// The book's session is this class's own: it holds the profile the book was opened with, which
// every step reads, whatever the site chooser says later. The shelf follows the book through
// OpenBookShelf; the page is made with the reader's current font size and background.
//
// The steps run on the window's thread and may be re-entered from the pending events they
// dispatch; the last display to finish decides the page shown.

#include "reading/book/read_ahead.h"
#include "reading/book/reading_session.h"
#include "reading/preferences/page_choices.h"
#include "reading/shelf/shelf_entry.h"
#include "reading/site/chapter_cut.h"
#include "text/text.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace veltrane {

class BookStore;
class ReaderView;
class ShelfUpdateStore;
struct BookKey;
struct FoundBook;

// What the open book asks of the bookshelf.
class OpenBookShelf {
public:
    virtual ~OpenBookShelf() = default;
    // Whether the open book is on the shelf as last listed.
    [[nodiscard]] virtual bool Shelved() const = 0;
    // The open book is about to be left for another: its place in the chapter is kept.
    virtual void KeepPlace() = 0;
    // A chapter of the open book has just been shown: its bookmark follows.
    virtual void ChapterShown() = 0;
    // The open book moves from `oldSite` to `target`'s site (换源): its entry goes with it.
    virtual void BookMoved(const Text& oldSite, const FoundBook& target) = 0;
    // The shelf is listed again.
    virtual void Refresh() = 0;
};

class OpenBook {
public:
    // chapterFile is where the chapter page (1.html) is written; `choices` gives the font size
    // and background at the moment a page is made.
    OpenBook(ReaderView& view, std::function<PageChoices()> choices, std::string chapterFile);

    [[nodiscard]] const ReadingSession& Session() const { return session_; }
    // The session to change directly, for tests that set up a state no open could reach (a
    // catalogue address of their own, a profile swapped under the open book). The workflows
    // never call it.
    [[nodiscard]] ReadingSession& SessionForTests() { return session_; }
    void SetShelf(OpenBookShelf* shelf) { shelf_ = shelf; }
    // books.db: a book with a complete copy there is read from it, without asking the site.
    void SetOfflineBooks(const BookStore* books) { offlineBooks_ = books; }
    // books.db's shelf update tables: a chapter of a shelved book shown as a placeholder is
    // marked there (placeholder_shown.h). Null marks nothing.
    void SetShelfUpdates(ShelfUpdateStore* updates) { shelfUpdates_ = updates; }
    const std::string& ChapterFile() const { return chapterFile_; }

    // Opens `book` from `site`: its catalogue, then chapter 0.
    void Open(const FoundBook& book, const SiteProfile& site);
    // Opens a shelved book from its entry's site, at its saved chapter, and at `place` in it
    // when the place is in that chapter.
    void OpenShelved(const ShelfEntry& entry, const SiteProfile& site,
                     std::optional<ChapterPlace> place);
    void LoadChapterCatalogue();
    // The lists filled from one chapter-list page alone (no next page followed).
    void FillChapterLists(const Text& page);
    // The session takes the catalogue, and the chapter and page lists show it.
    void FillChapterLists(ChapterCatalogue catalogue);
    void ShowChapter(int index);
    // The chapter shown is drawn again with the choices now in force, when a chapter row is
    // selected, as a change of font size does.
    void ShowCurrentChapterAgain();
    // A move whose target is not a row of the chapter list is refused with the boundary
    // message; after a move the selection stands on the chapter shown.
    void NextChapter();
    void PreviousChapter();
    void OnChapterActivated();
    // The open book goes on from another site's copy of it (换源). False, with nothing changed,
    // when that site's catalogue could not be read (the reader is told) or another book took over.
    bool SwitchSite(const FoundBook& target, const SiteProfile& site);

    // Reading ahead: the chapters after the one shown (and the one before) fetched in the
    // background, so that a turn to them needs no request. 0 chapters is off.
    void SetReadAheadChapters(int chapters) { readAhead_.SetChapters(chapters); }
    [[nodiscard]] const ReadAhead& ChaptersReadAhead() const { return readAhead_; }
    // Where the view says the reader stands in the chapter shown.
    void NotePlace(double fraction, std::string paragraph);
    // What the reader's own choices (replacement rules, script) make of a chapter of `book` on
    // its way to the page. The bookmark, books.db and the site see the chapter as the site gave
    // it. The shaping may dispatch pending events (a rule's regular expression does).
    using ChapterShaping = std::function<ChapterText(const ChapterText&, const BookKey& book)>;
    void SetChapterShaping(ChapterShaping shaping) { shaping_ = std::move(shaping); }
    [[nodiscard]] const ChapterShaping& Shaping() const { return shaping_; }
    // Every step still running stops at its next check.
    void Abandon();

private:
    // The address chapter `index` of the open book is fetched from.
    [[nodiscard]] Text ChapterUrl(int index) const;
    // Loads the catalogue of the book just made current, shows `chapter` and selects its row;
    // the page opens at `place` when given.
    void ShowOpenedBook(int chapter, std::optional<ChapterPlace> place = std::nullopt);
    // Tells the shelf whether chapter `index`, about to be shown, is a placeholder.
    // `cutWith` is the profile it was cut with; null for a stored chapter.
    void NoteShownPlaceholder(int index, const ChapterText& chapter, const SiteProfile* cutWith);
    [[nodiscard]] bool Shelved() const { return shelf_ && shelf_->Shelved(); }
    // The current book's complete copy, when it has one: its chapter `index`, and its
    // catalogue.
    [[nodiscard]] std::optional<ChapterText> StoredChapter(int index) const;
    [[nodiscard]] std::optional<ChapterCatalogue> StoredCatalogue() const;
    // Fetches the chapter at `url`, every page of it, and cuts it with the book's profile,
    // which it tells in `cutWith` when given.
    [[nodiscard]] ChapterText FetchChapter(const Text& url, SiteProfile* cutWith = nullptr);
    // The chapter at `url` for the display of chapter `index`: read ahead when it was (waited
    // for when on its way), else fetched. `cutWith` is the profile it was cut with.
    [[nodiscard]] ChapterText ChapterFromSite(int index, const Text& url, SiteProfile& cutWith);
    // After chapter `index` from `url` is shown: its neighbours are read ahead.
    void ReadAround(int index, const Text& url, const SiteProfile& cutWith,
                    const ChapterText& chapter);

    ReaderView& view_;
    std::function<PageChoices()> choices_;
    std::string chapterFile_;
    OpenBookShelf* shelf_ = nullptr;
    const BookStore* offlineBooks_ = nullptr;
    ShelfUpdateStore* shelfUpdates_ = nullptr;
    ReadingSession session_;
    // Bumped when a catalogue load starts. A display that sees it change belongs to a book no
    // longer open and stops.
    unsigned catalogueRun_ = 0;
    ReadAhead readAhead_;
    ChapterShaping shaping_;
    bool pageUnwritable_ = false; // the last page could not be written, and the reader was told
};

// What the reader is told when 换源 finds no catalogue on `siteName`'s site.
[[nodiscard]] Text SiteSwitchFailedMessage(const Text& siteName);

// The chapter page: colour and heading level from the two choices.
[[nodiscard]] Text BackgroundColourText(int selection);
[[nodiscard]] Text ChapterPageText(int backgroundSelection, int fontSizeSelection,
                                   const Text& title, const Text& body);

} // namespace veltrane
