#include "reading/reader.h"

#include "reading/reader_view.h"
#include "reading/site_profile.h"
#include "store/record_set_store.h"
#include "web/codepage.h"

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

// The book and site names of the selected shelf row; with no row selected both are empty.
std::pair<Text, Text> SelectedShelfEntry(const ListView& shelf) {
    const int row = shelf.SelectedRow();
    return {shelf.CellText(row, 0), shelf.CellText(row, 3)};
}

} // namespace

void Reader::RefreshBookshelf() {
    ListView& shelf = view_.Bookshelf();
    shelf.DeleteAllRows();
    readerStore_.Open(BookshelfTable(), 2);
    const int n = readerStore_.RecordCount();
    for (int i = 0; i < n; ++i) {
        const int row = shelf.InsertRow(readerStore_.ReadText(0));
        shelf.SetCellText(row, 1, readerStore_.ReadText(1));
        shelf.SetCellText(row, 2, readerStore_.ReadText(3));
        shelf.SetCellText(row, 3, readerStore_.ReadText(6));
        readerStore_.MoveNext();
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
    readerStore_.WriteText(0, session_.CurrentBookName);
    readerStore_.WriteText(1, session_.CurrentAuthor);
    readerStore_.WriteText(2, session_.CurrentBookId);
    readerStore_.WriteText(3, session_.CurrentChapterTitle);
    readerStore_.WriteText(4, session_.CurrentBookSubId);
    readerStore_.WriteText(5, NumberToText(session_.CurrentChapterIndex));
    readerStore_.WriteText(6, session_.CurrentSiteName);
    readerStore_.Update();
    RefreshBookshelf();
    view_.Messages().ShowMessage(Gb("添加成功"), Gb("提示"));
}

// Deletes the first entry that matches the selected row's book and site; no row selected reads
// two empty names, which normally match nothing.
void Reader::DeleteBookmark() {
    const auto [bookName, siteName] = SelectedShelfEntry(view_.Bookshelf());
    readerStore_.Open(Gb("Select * from 书签列表 WHERE 书籍名称 = ? and 书库 = ?"), 1,
                      {bookName, siteName});
    readerStore_.Delete(1);
    readerStore_.Update();
    RefreshBookshelf();
}

void Reader::LoadBookmark() {
    const auto [bookName, siteName] = SelectedShelfEntry(view_.Bookshelf());
    readerStore_.Open(Gb("SELECT * FROM 书签列表 where 书籍名称=? and 书库 = ?"), 1,
                      {bookName, siteName});
    // The entry's own site, not the one selected in the chooser, gives the addresses.
    const SiteProfile profile = FindSiteProfile(siteStore_, siteName);
    session_.SavedBookSubId = readerStore_.ReadText(4);
    session_.SavedBookId = readerStore_.ReadText(2);
    session_.SavedChapterIndex = readerStore_.ReadText(5);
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

    ShowOpenedBook(SavedIndex(session_.SavedChapterIndex));
}

// Runs at the end of every chapter display: a book that is not on the shelf changes nothing.
void Reader::UpdateBookmark() {
    readerStore_.Open(ExistenceTest(), 1, {session_.CurrentBookName, session_.CurrentSiteName});
    if (readerStore_.RecordCount() == 0)
        return;
    readerStore_.WriteText(3, session_.CurrentChapterTitle);
    readerStore_.WriteText(5, NumberToText(session_.CurrentChapterIndex));
    readerStore_.Update();
    RefreshBookshelf();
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
