#include "reading/reader.h"

#include "reading/book/chapter_place.h"
#include "reading/list_rows.h"
#include "reading/reader_view.h"
#include "reading/shelf/shelf_entry.h"
#include "reading/site/site_profile.h"
#include "store/record_set_store.h"
#include "text/codepage.h"

#include <utility>

namespace veltrane {
namespace {

const Text& NotAddedMessage() {
    static const Text message = Gb("无图书或已存在图书！");
    return message;
}

} // namespace

std::optional<ShelfEntry> Reader::SelectedShelfEntry() const {
    const int row = view_.Bookshelf().SelectedRow();
    if (row < 0 || static_cast<std::size_t>(row) >= session_.Shelf.size())
        return std::nullopt;
    return session_.Shelf[static_cast<std::size_t>(row)];
}

// The book and site names of the selected shelf row; with no row selected both are empty.
std::pair<Text, Text> Reader::SelectedShelfKey() const {
    const std::optional<ShelfEntry> entry = SelectedShelfEntry();
    if (!entry)
        return {};
    return {entry->bookName, entry->siteName};
}

void Reader::RefreshBookshelf() {
    session_.Shelf.clear();
    view_.Bookshelf().DeleteAllRows();
    storedShelf_ = shelf_.Entries();
    session_.Shelf = shelfOrder_ ? shelfOrder_(storedShelf_) : storedShelf_;
    view_.Bookshelf().SetRows(ShelfRows(session_.Shelf));
}

// No store is read: the rows are the entries last read, in the order now asked for.
void Reader::ReorderShelf() {
    const auto [bookName, siteName] = SelectedShelfKey();
    const bool selected = view_.Bookshelf().SelectedRow() >= 0;
    session_.Shelf = shelfOrder_ ? shelfOrder_(storedShelf_) : storedShelf_;
    view_.Bookshelf().SetRows(ShelfRows(session_.Shelf));
    for (std::size_t row = 0; selected && row < session_.Shelf.size(); ++row)
        if (session_.Shelf[row].bookName == bookName && session_.Shelf[row].siteName == siteName) {
            view_.Bookshelf().SelectRow(static_cast<int>(row));
            break;
        }
}

void Reader::AddToBookshelf() {
    if (session_.CurrentBookName.empty()) {
        view_.Messages().ShowMessage(NotAddedMessage(), Gb("提示"));
        return;
    }
    // A count of -1 (the test could not run) refuses too.
    if (shelf_.CountOf(session_.CurrentBookName, session_.CurrentSiteName) != 0) {
        view_.Messages().ShowMessage(NotAddedMessage(), Gb("提示"));
        return;
    }
    shelf_.Add({session_.CurrentBookName, session_.CurrentAuthor, session_.CurrentBookId,
                session_.CurrentChapterTitle, session_.CurrentBookSubId,
                NumberToText(session_.CurrentChapterIndex), session_.CurrentSiteName});
    SaveCurrentPlace();
    RefreshBookshelf();
    view_.Messages().ShowMessage(Gb("添加成功"), Gb("提示"));
}

// Deletes the first entry that matches the selected row's book and site; no row selected reads
// two empty names, which normally match nothing.
void Reader::DeleteBookmark() {
    const auto [bookName, siteName] = SelectedShelfKey();
    shelf_.Delete(bookName, siteName);
    // A book shelved again starts from the top of its chapter.
    (void)ForgetChapterPlace(placeFile_, siteName, bookName);
    RefreshBookshelf();
}

void Reader::LoadBookmark() {
    const auto [bookName, siteName] = SelectedShelfKey();
    KeepPlace();
    // No entry reads as one with every field empty, as the record set's empty snapshot did.
    const ShelfEntry saved = shelf_.Find(bookName, siteName).value_or(ShelfEntry{});
    const std::optional<ChapterPlace> place = LoadChapterPlace(placeFile_, siteName, bookName);
    // The entry's own site, not the one selected in the chooser, gives the addresses.
    const SiteProfile profile = FindSiteProfile(siteStore_, siteName);
    session_.SavedBookSubId = saved.bookSubId;
    session_.SavedBookId = saved.bookId;
    session_.SavedChapterIndex = saved.chapterIndex;
    session_.ChapterListUrl = ExpandUrlTemplate(profile.chapterListUrlTemplate,
                                                session_.SavedBookId, session_.SavedBookSubId);
    session_.ChapterUrlPrefix = ExpandUrlTemplate(profile.chapterUrlPrefixTemplate,
                                                  session_.SavedBookId, session_.SavedBookSubId);
    view_.SetPanelVisible(Panel::Bookshelf, false);
    view_.SetBookName(bookName);
    session_.Site = profile;
    session_.CurrentSiteName = siteName;
    session_.CurrentBookName = bookName;

    // The entry's site is selected in the chooser when the chooser has it, so the next search
    // goes there; the book itself reads the profile the session holds.
    for (int i = 0; i < sites_.SiteCount(); ++i) {
        if (sites_.SiteName(i) == siteName) {
            view_.SiteChooser().SelectItem(i);
            break;
        }
    }

    // The page opens where the reader left it, when the place kept is in the saved chapter.
    ShowOpenedBook(SavedChapterIndex(session_.SavedChapterIndex), place);
}

// Runs at the end of every chapter display: a book that is not on the shelf changes nothing.
void Reader::UpdateBookmark() {
    const int shelved = shelf_.CountOf(session_.CurrentBookName, session_.CurrentSiteName);
    if (shelved == 0)
        return;
    if (shelf_.WriteBookmark(session_.CurrentBookName, session_.CurrentSiteName,
                             session_.CurrentChapterTitle, session_.CurrentChapterIndex))
        SaveCurrentPlace();
    RefreshBookshelf();
}

bool Reader::CurrentBookShelved() const {
    for (const ShelfEntry& entry : session_.Shelf)
        if (entry.bookName == session_.CurrentBookName &&
            entry.siteName == session_.CurrentSiteName)
            return true;
    return false;
}

// Where the view says the reader stands belongs to the chapter shown now.
void Reader::NotePlace(double fraction, std::string paragraph) {
    session_.CurrentPlace =
        KeptPlace({session_.CurrentChapterIndex, fraction, std::move(paragraph)});
}

void Reader::KeepPlace() {
    if (CurrentBookShelved())
        SaveCurrentPlace();
}

// Nothing is written before a chapter of the book has been shown. The place goes to comfort.db
// alone: db1.mdb is not touched. A file that cannot be written loses the place, not the bookmark.
void Reader::SaveCurrentPlace() {
    const ChapterPlace& place = session_.CurrentPlace;
    if (session_.CurrentBookName.empty() || place.chapter < 0 ||
        place.chapter != session_.CurrentChapterIndex)
        return;
    (void)SaveChapterPlace(placeFile_, session_.CurrentSiteName, session_.CurrentBookName, place);
}

// Only the book name is looked for here, whatever the site; the close goes ahead in any case.
void Reader::OfferShelvingOnClose() {
    if (shelf_.CountNamed(session_.CurrentBookName) != 0)
        return;
    if (view_.Messages().AskYesNo(Gb("不存在此图书，是否加入书架？"), Gb("提示")))
        AddToBookshelf();
}

} // namespace veltrane
