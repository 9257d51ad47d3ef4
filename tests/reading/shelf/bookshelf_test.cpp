/*
 * Tests for the bookshelf, whose records sit in the 书签列表 table of db1.mdb as seven text columns:
 * name, author, book id, chapter title, sub id, chapter index and site name. The list shows the
 * name, author, chapter title and site name. Store writes records the way an earlier run would
 * have left them, and RefreshBookshelf reads them back into the session and the list. Each test
 * then drives the reader's add, load, delete and close actions. It checks the table through
 * ShelfRecords, the list through ShelfRows and the dialogs through TakeMessages.
 */
#include "reading_fixture.h"

namespace veltrane::test {
namespace {

using Messages = std::vector<std::pair<Text, Text>>;
using Record = std::vector<Text>;

class BookshelfTest : public ReadingTest {
protected:
    BookshelfTest() { AddTestSite(); }

    // Puts a record into 书签列表 directly, as an earlier run would have left it.
    void Store(const Record& record) {
        RecordSetStore store;
        store.Connect(dir.File("db1.mdb"));
        store.OpenTable(Gb("书签列表"));
        store.AddRecord();
        for (size_t p = 0; p < record.size(); ++p)
            store.WriteText(static_cast<int>(p), record[p]);
        store.Update();
    }
    // Matches the name in column 0 and the site in column 3. Returns -1 when no row matches, which
    // SelectRow elsewhere treats as no selection.
    int ShelfRowOf(const Text& book, const Text& siteName) const {
        for (int r = 0; r < view.bookshelf.RowCount(); ++r)
            if (view.bookshelf.CellText(r, 0) == book && view.bookshelf.CellText(r, 3) == siteName)
                return r;
        return -1;
    }
    // Each message is a (text, caption) pair, as TakeMessages returns them.
    static Messages Refused() { return {{Gb("无图书或已存在图书！"), Gb("提示")}}; }
    static Messages Added() { return {{Gb("添加成功"), Gb("提示")}}; }
};

// Adding is refused without a book and for a second copy of the same name and site. The same name
// under another site is added as its own entry.
TEST_F(BookshelfTest, AddStoresTheCurrentBookOnceAndNothingWithoutABook) {
    reader.AddToBookshelf();
    EXPECT_EQ(TakeMessages(), Refused());
    EXPECT_TRUE(ShelfRecords().empty());

    OpenBook("100", "7");
    reader.ShowChapter(4);
    reader.AddToBookshelf();
    EXPECT_EQ(TakeMessages(), Added());
    // The chapter index "4" and its title come from the chapter shown when the book was added.
    const Record expected{Gb("书0"), Gb("作者0"), "100",         ChapterTitle("100", 4),
                          "7",       "4",         Gb("测试书库")};
    EXPECT_EQ(ShelfRecords(), std::vector<Record>{expected});
    EXPECT_EQ(ShelfRows(), (std::vector<Record>{
                               {Gb("书0"), Gb("作者0"), ChapterTitle("100", 4), Gb("测试书库")}}));

    reader.AddToBookshelf();
    EXPECT_EQ(TakeMessages(), Refused());
    EXPECT_EQ(ShelfRecords(), std::vector<Record>{expected});

    // The same book name found on another site is a book of its own.
    reader.Book().SessionForTests().CurrentSiteName = Gb("另一书库");
    reader.AddToBookshelf();
    EXPECT_EQ(TakeMessages(), Added());
    EXPECT_EQ(ShelfRecords().size(), 2u);
    EXPECT_TRUE(storeErrors.empty());
}

// Each column of the table lands in its own field of the session's shelf; the list shows four
// of them.
TEST_F(BookshelfTest, TheSessionsShelfHoldsEveryColumnOfEachEntry) {
    Store({Gb("书名"), Gb("作者"), "42", Gb("第三章"), "7", "2", Gb("书库甲")});
    Store({"b", "a", "1", "t", "2", "0", "s"});
    reader.RefreshBookshelf();
    ASSERT_EQ(reader.ShelfListed().size(), 2u);
    const ShelfEntry& entry = reader.ShelfListed()[0];
    EXPECT_EQ(entry.bookName, Gb("书名"));
    EXPECT_EQ(entry.author, Gb("作者"));
    EXPECT_EQ(entry.bookId, "42");
    EXPECT_EQ(entry.chapterTitle, Gb("第三章"));
    EXPECT_EQ(entry.bookSubId, "7");
    EXPECT_EQ(entry.chapterIndex, "2");
    EXPECT_EQ(entry.siteName, Gb("书库甲"));
    EXPECT_EQ(reader.ShelfListed()[1], (ShelfEntry{"b", "a", "1", "t", "2", "0", "s"}));
    EXPECT_EQ(ShelfRows(),
              (std::vector<Record>{{Gb("书名"), Gb("作者"), Gb("第三章"), Gb("书库甲")},
                                   {"b", "a", "t", "s"}}));
}

TEST_F(BookshelfTest, NamesWithQuotesAreStoredAndMatchedWhole) {
    // Quotes in the names must neither break the store nor widen the match. The stored site text
    // contains a quoted condition, and "O'Brien" under "it's" is added once and then refused as a
    // duplicate.
    Store({"x", "a", "1", "t", "1", "0", "s' or '1'='1"});
    reader.Book().SessionForTests().CurrentBookName = "O'Brien";
    reader.Book().SessionForTests().CurrentSiteName = "it's";
    reader.AddToBookshelf();
    EXPECT_EQ(TakeMessages(), Added());
    reader.AddToBookshelf();
    EXPECT_EQ(TakeMessages(), Refused());
    ASSERT_EQ(ShelfRecords().size(), 2u);
    EXPECT_EQ(ShelfRecords()[1][0], "O'Brien");
    EXPECT_TRUE(storeErrors.empty());
}

// A bookmark is written only for a shelved book. After that, each chapter shown rewrites the title
// in column 3 and the index in column 5.
TEST_F(BookshelfTest, EveryChapterShownRewritesTheBookmarkOfAShelvedBookOnly) {
    OpenBook("100");
    reader.ShowChapter(2);
    EXPECT_TRUE(ShelfRecords().empty()); // not on the shelf: nothing written
    reader.AddToBookshelf();
    TakeMessages();
    reader.ShowChapter(9);
    ASSERT_EQ(ShelfRecords().size(), 1u);
    EXPECT_EQ(ShelfRecords()[0][3], ChapterTitle("100", 9));
    EXPECT_EQ(ShelfRecords()[0][5], "9");
    EXPECT_EQ(ShelfRows()[0][2], ChapterTitle("100", 9));
}

TEST_F(BookshelfTest, LoadReopensTheBookAtItsSavedChapter) {
    // An unreachable site is selected first. Loading must switch the chooser to the site named in
    // the record, item 0.
    AddSite(TestProfile(Gb("另一书库"), "http://127.0.0.1:1")); // selected first: not the one used
    view.siteChooser.SelectItem(1);
    Store({Gb("旧书"), Gb("老作者"), "300", Gb("旧标题"), "3", "7", Gb("测试书库")});
    Store({Gb("怪书"), Gb("某人"), "400", Gb("旧标题"), "4", Gb("第七"), Gb("测试书库")});
    reader.RefreshBookshelf();
    view.bookshelfVisible = true;
    view.bookshelf.SelectRow(ShelfRowOf(Gb("旧书"), Gb("测试书库")));
    reader.LoadBookmark();

    const ReadingSession& s = reader.Session();
    // Addresses are built as /book/<sub id>/<book id>/ from the record, for example sub id 3 and
    // id 300 give /book/3/300/.
    EXPECT_EQ(s.ChapterListUrl, Base() + "/book/3/300/index.html");
    EXPECT_EQ(s.ChapterUrlPrefix, Base() + "/book/3/300/");
    EXPECT_EQ(s.SavedBookId, "300");
    EXPECT_EQ(s.SavedBookSubId, "3");
    EXPECT_EQ(s.SavedChapterIndex, "7");
    EXPECT_EQ(s.CurrentBookName, Gb("旧书"));
    EXPECT_EQ(s.CurrentSiteName, Gb("测试书库"));
    EXPECT_EQ(view.siteChooser.SelectedItem(), 0);
    EXPECT_EQ(view.bookName, Gb("旧书"));
    EXPECT_FALSE(view.bookshelfVisible);
    // Loading requests only the catalogue and the saved chapter 7.
    EXPECT_EQ(site.Targets(),
              (std::vector<std::string>{"/book/3/300/index.html", "/book/3/300/c7.html"}));
    EXPECT_EQ(view.chapterList.RowCount(), 20);
    EXPECT_EQ(view.chapterList.SelectedRow(), 7);
    EXPECT_EQ(s.CurrentChapterIndex, 7);
    // The display wrote the bookmark of that chapter back into the entry.
    EXPECT_EQ(ShelfRecords()[0][3], ChapterTitle("300", 7));
    EXPECT_EQ(ShelfRecords()[0][5], "7");

    // An index that is not a number opens chapter 0.
    view.bookshelf.SelectRow(ShelfRowOf(Gb("怪书"), Gb("测试书库")));
    reader.LoadBookmark();
    EXPECT_EQ(site.Targets().back(), "/book/4/400/c0.html");
    EXPECT_EQ(view.chapterList.SelectedRow(), 0);
    EXPECT_EQ(ShelfRecords()[1][5], "0");
    EXPECT_TRUE(TakeMessages().empty());
}

// A bookmark loaded while an opened book's first chapter is read, and a book opened while a
// loaded bookmark's chapter is read: the newer one decides the chapter shown, and the selection
// stays on that chapter, so the next move starts from the row the reader sees.
TEST_F(BookshelfTest, AnOpenAndALoadOverlappingLeaveTheSelectionOnTheChapterShown) {
    site.Put("/search", BookRow("A", "a", "100", "1"));
    Search("x");
    Store({Gb("旧书"), Gb("老作者"), "300", Gb("旧标题"), "3", "7", Gb("测试书库")});
    reader.RefreshBookshelf();
    // Slows `path` by 300 ms and dispatches `action` once the site has received a new request for
    // it, so the action lands while that chapter is still being read.
    const auto whileRead = [&](const std::string& path, std::function<void()> action) {
        site.Slow(path, std::chrono::milliseconds(300));
        const int before = site.RequestsFor(path);
        WhenDispatched({std::move(action)},
                       [&, path, before] { return site.RequestsFor(path) > before; });
    };

    whileRead("/book/1/100/c0.html", [&] {
        view.bookshelf.SelectRow(ShelfRowOf(Gb("旧书"), Gb("测试书库")));
        reader.LoadBookmark();
    });
    reader.OpenSelectedBook();
    ASSERT_TRUE(PendingFired());
    EXPECT_EQ(reader.Session().CurrentBookName, Gb("旧书"));
    EXPECT_EQ(reader.Session().CurrentChapterIndex, 7);
    EXPECT_EQ(view.chapterList.SelectedRow(), 7);
    reader.PreviousChapter();
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_EQ(reader.Session().CurrentChapterIndex, 6);

    whileRead("/book/3/300/c6.html", [&] {
        view.searchResults.SelectRow(0);
        reader.OpenSelectedBook();
    });
    view.bookshelf.SelectRow(ShelfRowOf(Gb("旧书"), Gb("测试书库")));
    reader.LoadBookmark();
    ASSERT_TRUE(PendingFired());
    EXPECT_EQ(reader.Session().CurrentBookName, "A");
    EXPECT_EQ(reader.Session().CurrentChapterIndex, 0);
    EXPECT_EQ(view.chapterList.SelectedRow(), 0);
}

// With no row selected, the name, list address and chapter are cleared, and no request reaches the
// site.
TEST_F(BookshelfTest, LoadWithNoRowSelectedRequestsEmptyAddresses) {
    reader.Book().SessionForTests().CurrentBookName = "x";
    reader.LoadBookmark();
    EXPECT_EQ(reader.Session().CurrentBookName, "");
    EXPECT_EQ(reader.Session().ChapterListUrl, "");
    EXPECT_EQ(view.chapterList.RowCount(), 0);
    EXPECT_EQ(reader.Session().CurrentChapterIndex, 0);
    EXPECT_TRUE(site.Requests().empty());
    EXPECT_TRUE(TakeMessages().empty());
}

// Rows 0 and 2 share name "A" and site "S". Deleting with row 2 selected removes the first of
// them, the one with author "first", and leaves "second".
TEST_F(BookshelfTest, DeleteRemovesTheFirstMatchingEntryOnly) {
    Store({"A", "first", "1", "t", "1", "0", "S"});
    Store({"A", "other site", "1", "t", "1", "0", "T"});
    Store({"A", "second", "1", "t", "1", "0", "S"});
    reader.RefreshBookshelf();
    view.bookshelf.SelectRow(2);
    reader.DeleteBookmark();
    const auto records = ShelfRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0][1], "other site");
    EXPECT_EQ(records[1][1], "second");
    EXPECT_EQ(ShelfRows().size(), 2u);
    // No row selected: empty names match nothing.
    view.bookshelf.SelectRow(-1);
    reader.DeleteBookmark();
    EXPECT_EQ(ShelfRecords().size(), 2u);
    EXPECT_TRUE(TakeMessages().empty());
}

// The question is asked only when no entry has the book's name, whatever the site. The answer
// decides whether the add runs, and the add keeps its own refusal for an empty name.
TEST_F(BookshelfTest, CloseOffersToShelveABookWhoseNameIsNotThere) {
    // Not on the shelf, answered yes: added.
    OpenBook("100");
    view.messages.answer = [](const Text&) { return true; };
    reader.OfferShelvingOnClose();
    EXPECT_EQ(TakeMessages(), (Messages{{Gb("不存在此图书，是否加入书架？"), Gb("提示")},
                                        {Gb("添加成功"), Gb("提示")}}));
    // The name is on the shelf, even under another site: no question.
    reader.Book().SessionForTests().CurrentSiteName = Gb("另一书库");
    reader.OfferShelvingOnClose();
    EXPECT_TRUE(TakeMessages().empty());
    // No book at all, answered yes: the add refuses.
    reader.Book().SessionForTests().CurrentBookName = "";
    reader.OfferShelvingOnClose();
    EXPECT_EQ(TakeMessages(), (Messages{{Gb("不存在此图书，是否加入书架？"), Gb("提示")},
                                        {Gb("无图书或已存在图书！"), Gb("提示")}}));
    // Answered no: nothing stored.
    view.messages.answer = {};
    reader.Book().SessionForTests().CurrentBookName = Gb("新书");
    reader.OfferShelvingOnClose();
    // Answering no shows only the question, and the shelf keeps the single entry added earlier.
    EXPECT_EQ(TakeMessages().size(), 1u);
    EXPECT_EQ(ShelfRecords().size(), 1u);
}

} // namespace
} // namespace veltrane::test
