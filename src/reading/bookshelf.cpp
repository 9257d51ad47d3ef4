#include "reading/reader.h"

#include "reading/chapter_place.h"
#include "reading/list_rows.h"
#include "reading/reader_view.h"
#include "reading/site_profile.h"
#include "store/record_set_store.h"
#include "text/codepage.h"

#include <cmath>
#include <limits>
#include <utility>

namespace veltrane {
namespace {

// Book and site names are bound to the `?` of these statements, never spliced into them.
const Text& ExistenceTest() {
    static const Text statement = Gb("select * from 书签列表 where 书籍名称 = ? and 书库 = ?");
    return statement;
}

const Text& BookshelfTable() {
    static const Text table = Gb("书签列表");
    return table;
}

const Text& NotAddedMessage() {
    static const Text message = Gb("无图书或已存在图书！");
    return message;
}

// The chapter index saved in an entry: its leading decimal number, 0 when it has none or when
// the number does not fit a chapter index.
int SavedIndex(const Text& saved) {
    const double number = std::trunc(TextToNumber(saved));
    if (!(number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max()))
        return 0;
    return static_cast<int>(number);
}

} // namespace

// The book and site names of the selected shelf row; with no row selected both are empty.
std::pair<Text, Text> Reader::SelectedShelfKey() const {
    const int row = view_.Bookshelf().SelectedRow();
    if (row < 0 || static_cast<std::size_t>(row) >= session_.Shelf.size())
        return {};
    const ShelfEntry& entry = session_.Shelf[static_cast<std::size_t>(row)];
    return {entry.bookName, entry.siteName};
}

void Reader::RefreshBookshelf() {
    session_.Shelf.clear();
    view_.Bookshelf().DeleteAllRows();
    readerStore_.Open(BookshelfTable(), 2);
    storedShelf_ = ReadShelfEntries(readerStore_);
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
    readerStore_.Open(ExistenceTest(), 1, {session_.CurrentBookName, session_.CurrentSiteName});
    // A count of -1 (the test could not run) refuses too.
    if (readerStore_.RecordCount() != 0) {
        view_.Messages().ShowMessage(NotAddedMessage(), Gb("提示"));
        return;
    }
    readerStore_.Open(BookshelfTable(), 2);
    readerStore_.AddRecord();
    WriteShelfEntry(readerStore_,
                    {session_.CurrentBookName, session_.CurrentAuthor, session_.CurrentBookId,
                     session_.CurrentChapterTitle, session_.CurrentBookSubId,
                     NumberToText(session_.CurrentChapterIndex), session_.CurrentSiteName});
    readerStore_.Update();
    SaveCurrentPlace();
    RefreshBookshelf();
    view_.Messages().ShowMessage(Gb("添加成功"), Gb("提示"));
}

// Deletes the first entry that matches the selected row's book and site; no row selected reads
// two empty names, which normally match nothing.
void Reader::DeleteBookmark() {
    const auto [bookName, siteName] = SelectedShelfKey();
    readerStore_.Open(Gb("Select * from 书签列表 WHERE 书籍名称 = ? and 书库 = ?"), 1,
                      {bookName, siteName});
    readerStore_.Delete(1);
    readerStore_.Update();
    // A book shelved again starts from the top of its chapter.
    (void)ForgetChapterPlace(placeFile_, siteName, bookName);
    RefreshBookshelf();
}

void Reader::LoadBookmark() {
    const auto [bookName, siteName] = SelectedShelfKey();
    KeepPlace();
    readerStore_.Open(Gb("SELECT * FROM 书签列表 where 书籍名称=? and 书库 = ?"), 1,
                      {bookName, siteName});
    const ShelfEntry saved = ReadShelfEntry(readerStore_);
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
    session_.CurrentSiteName = siteName;
    session_.CurrentBookName = bookName;

    // The catalogue and the chapter display read the profile of the site selected in the
    // chooser, so the entry's site is selected there when the chooser has it.
    ComboBox& sites = view_.SiteChooser();
    for (int i = 0; i < sites.ItemCount(); ++i) {
        if (sites.ItemText(i) == siteName) {
            sites.SelectItem(i);
            break;
        }
    }

    // The page opens where the reader left it, when the place kept is in the saved chapter.
    ShowOpenedBook(SavedIndex(session_.SavedChapterIndex), place);
}

// Runs at the end of every chapter display: a book that is not on the shelf changes nothing.
void Reader::UpdateBookmark() {
    readerStore_.Open(ExistenceTest(), 1, {session_.CurrentBookName, session_.CurrentSiteName});
    if (readerStore_.RecordCount() == 0)
        return;
    WriteShelfColumn(readerStore_, ShelfColumn::ChapterTitle, session_.CurrentChapterTitle);
    WriteShelfColumn(readerStore_, ShelfColumn::ChapterIndex,
                     NumberToText(session_.CurrentChapterIndex));
    readerStore_.Update();
    if (readerStore_.RecordCount() > 0)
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
    readerStore_.Open(Gb("select * from 书签列表 where 书籍名称 = ?"), 1,
                      {session_.CurrentBookName});
    if (readerStore_.RecordCount() != 0)
        return;
    if (view_.Messages().AskYesNo(Gb("不存在此图书，是否加入书架？"), Gb("提示")))
        AddToBookshelf();
}

} // namespace veltrane
