/*
 * Tests how opening a book fills the chapter list and page list from the site's catalogue page,
 * keeps the same rows in the reading session, and then shows chapter 0. Each case opens a book
 * through OpenBook and follows site.Targets() to see which addresses were fetched, and in what
 * order. The chapter pattern's groups decide what the lists hold: the first group gives the page,
 * the second the title, and each group appends a 150-pixel column to the page list. The last two
 * cases use WhenDispatched to open a second book while a slow catalogue or chapter is still being
 * read, and check that only the newer book reaches the lists, the page and the shelf.
 */
#include "reading_fixture.h"

namespace veltrane::test {
namespace {

class ChapterCatalogueTest : public ReadingTest {
protected:
    // The test site is added first, so a site added afterwards is item 1 of the chooser, as
    // UseChapterPattern and the later cases select it.
    ChapterCatalogueTest() { AddTestSite(); }

    // Each row of both lists against the catalogue of book `id`.
    void ExpectListsOf(const std::string& id, int chapters) {
        ASSERT_EQ(view.chapterList.RowCount(), chapters);
        ASSERT_EQ(view.pageList.RowCount(), chapters);
        for (int k = 0; k < chapters; ++k) {
            EXPECT_EQ(view.chapterList.CellText(k, 0), ChapterTitle(id, k)) << k;
            // Pages follow the test site's naming, c0.html up to c(n-1).html; for k = 3 the row
            // must read c3.html.
            EXPECT_EQ(view.pageList.CellText(k, 0), "c" + std::to_string(k) + ".html") << k;
        }
        // The session keeps what the lists show, each chapter with the address it is read from.
        const ChapterCatalogue& catalogue = reader.Session().Catalogue;
        ASSERT_EQ(catalogue.entries.size(), static_cast<std::size_t>(chapters));
        for (int k = 0; k < chapters; ++k) {
            const std::string page = "c" + std::to_string(k) + ".html";
            EXPECT_EQ(catalogue.entries[static_cast<std::size_t>(k)],
                      (CatalogueEntry{page, ChapterTitle(id, k),
                                      reader.Session().ChapterUrlPrefix + page}))
                << k;
        }
    }
    // Adds a second site that differs only in its chapter pattern and selects it, so the next
    // OpenBook reads the catalogue with that pattern.
    void UseChapterPattern(const Text& pattern) {
        SiteProfile profile = TestProfile(Gb("另一书库"), Base());
        profile.chapterPattern = pattern;
        AddSite(profile);
        view.siteChooser.SelectItem(1);
    }
};

TEST_F(ChapterCatalogueTest, OpeningTheFirstResultShowsChapterZeroAndSelectsRowZero) {
    site.SetChapterCount("100", 100);
    OpenBook("100", "7");
    const ReadingSession& s = reader.Session();
    // The sub id 7 comes before the book id in both addresses; the catalogue address ends in
    // index.html and the prefix in the book's directory.
    EXPECT_EQ(s.ChapterListUrl, Base() + "/book/7/100/index.html");
    EXPECT_EQ(s.ChapterUrlPrefix, Base() + "/book/7/100/");
    EXPECT_EQ(s.CurrentBookName, Gb("书0"));
    EXPECT_EQ(s.CurrentAuthor, Gb("作者0"));
    EXPECT_EQ(s.CurrentBookId, "100");
    EXPECT_EQ(s.CurrentBookSubId, "7");
    EXPECT_EQ(s.CurrentSiteName, Gb("测试书库"));
    EXPECT_FALSE(view.searchResultsVisible);
    ExpectListsOf("100", 100);
    // Two groups: two columns appended to the page list, 150 pixels wide.
    EXPECT_EQ(view.pageList.Columns(),
              (std::vector<std::pair<Text, int>>{
                  {Gb("序号"), 100}, {Gb("子匹配文本(1)"), 150}, {Gb("子匹配文本(2)"), 150}}));
    // Exactly three requests: the search, the catalogue, then chapter 0 at the page of the first
    // catalogue row.
    EXPECT_EQ(site.Targets(), (std::vector<std::string>{"/search", "/book/7/100/index.html",
                                                        "/book/7/100/c0.html"}));
    EXPECT_EQ(s.CurrentChapterIndex, 0);
    EXPECT_EQ(s.CurrentChapterTitle, ChapterTitle("100", 0));
    EXPECT_EQ(view.chapterList.SelectedRow(), 0);
    EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(ChapterCatalogueTest, ASecondBookReplacesTheRowsAndAddsColumnsAgain) {
    OpenBook("100");
    site.SetChapterCount("200", 5);
    OpenBook("200", "2", 1);
    EXPECT_EQ(reader.Session().CurrentBookName, Gb("书1"));
    ExpectListsOf("200", 5);
    // Columns are appended at each open and none are removed: 1 order column, plus 2 for the first
    // book, plus 2 for the second, gives 5.
    EXPECT_EQ(view.pageList.ColumnCount(), 5);
    EXPECT_EQ(view.chapterList.ColumnCount(), 1);
}

TEST_F(ChapterCatalogueTest, OneGroupGivesEmptyTitlesAndNoGroupGivesNoRows) {
    UseChapterPattern("<li><a href=\"(c\\d+\\.html)\">");
    site.SetChapterCount("100", 3);
    OpenBook("100");
    ASSERT_EQ(view.chapterList.RowCount(), 3);
    EXPECT_EQ(view.pageList.CellText(2, 0), "c2.html");
    EXPECT_EQ(view.chapterList.CellText(2, 0), "");
    // One group appends one column: 1 + 1 = 2.
    EXPECT_EQ(view.pageList.ColumnCount(), 2);

    SiteProfile noGroup = TestProfile(Gb("无组书库"), Base());
    noGroup.chapterPattern = "<li>";
    AddSite(noGroup);
    view.siteChooser.SelectItem(2);
    OpenBook("300");
    EXPECT_EQ(view.chapterList.RowCount(), 0);
    EXPECT_EQ(view.pageList.RowCount(), 0);
    // With no page address, chapter 0 is the bare chapter address.
    EXPECT_EQ(site.Targets().back(), "/book/1/300/");
}

TEST_F(ChapterCatalogueTest, UnreachableCatalogueLeavesEmptyListsAndStillShowsChapterZero) {
    SiteProfile profile = TestProfile(Gb("半断书库"), Base());
    // Port 1 on the loopback address takes no connection, so the catalogue read fails while
    // chapter 0 is still fetched from the test site.
    profile.chapterListUrlTemplate = Gb("http://127.0.0.1:1/book/文章序号/index.html");
    AddSite(profile);
    view.siteChooser.SelectItem(1);
    OpenBook("100");
    EXPECT_EQ(view.chapterList.RowCount(), 0);
    EXPECT_EQ(view.pageList.RowCount(), 0);
    EXPECT_EQ(site.Targets().back(), "/book/1/100/");
    EXPECT_EQ(reader.Session().CurrentChapterIndex, 0);
    // With no rows there is nothing to select, so the selection stays at -1 although chapter 0 was
    // shown once.
    EXPECT_EQ(view.chapterList.SelectedRow(), -1);
    EXPECT_EQ(view.chapter.navigations.size(), 1u);
}

// A second book opened (and a chapter row clicked) while the first book's catalogue is read:
// the lists hold the second book only, its chapter 0 is shown, and the first book's chapter is
// never fetched.
TEST_F(ChapterCatalogueTest, ABookOpenedWhileACatalogueIsReadWins) {
    site.Put("/search", BookRow("A", "a", "100", "1") + BookRow("B", "b", "200", "2"));
    site.SetChapterCount("200", 7);
    // The slowed catalogue of book A leaves time for the dispatched actions to run while it is
    // still being read.
    site.Slow("/book/1/100/index.html", std::chrono::milliseconds(300));
    Search("x");
    // As soon as A's catalogue is requested, a chapter activation and the opening of row 1 (book
    // B) run inside that wait; PendingFired then confirms that they ran.
    WhenDispatched({[&] { reader.OnChapterActivated(); },
                    [&] {
                        view.searchResults.SelectRow(1);
                        reader.OpenSelectedBook();
                    }},
                   [&] { return site.RequestsFor("/book/1/100/index.html") > 0; });
    // Opens row 0, book A, whose catalogue is the slow one.
    reader.OpenSelectedBook();
    ASSERT_TRUE(PendingFired());
    ExpectListsOf("200", 7);
    EXPECT_EQ(reader.Session().CurrentBookName, "B");
    EXPECT_EQ(reader.Session().CurrentChapterIndex, 0);
    EXPECT_EQ(view.chapterList.SelectedRow(), 0);
    EXPECT_EQ(ShownPage(), "<html><body bgcolor=\"\"><h0>" + ChapterTitle("200", 0) +
                               ChapterBody("200", 0) + "</h0></body></html>");
    EXPECT_EQ(site.RequestsFor("/book/1/100/c0.html"), 0);
    EXPECT_EQ(site.RequestsFor("/book/2/200/c0.html"), 1);
}

// A book opened while a chapter of the previous book is read: the old chapter never reaches the
// screen nor the new book's bookmark.
TEST_F(ChapterCatalogueTest, AChapterOfTheOldBookStillBeingReadIsDropped) {
    site.Put("/search", BookRow("A", "a", "100", "1") + BookRow("B", "b", "200", "2"));
    Search("x");
    reader.OpenSelectedBook();
    // B is on the shelf already, from an earlier run.
    reader.Book().SessionForTests().CurrentBookName = "B";
    reader.AddToBookshelf();
    // Restores A's name, so the open book is A again when its slow chapter is asked for.
    reader.Book().SessionForTests().CurrentBookName = "A";
    // Drops the messages from the shelving so that they are not counted later.
    TakeMessages();
    // Chapter 5 of A is slowed so that B is opened while that chapter is still being read.
    site.Slow("/book/1/100/c5.html", std::chrono::milliseconds(300));
    WhenDispatched({[&] {
                       view.searchResults.SelectRow(1);
                       reader.OpenSelectedBook();
                   }},
                   [&] { return site.RequestsFor("/book/1/100/c5.html") > 0; });
    view.chapterList.SelectRow(5);
    reader.OnChapterActivated();
    ASSERT_TRUE(PendingFired());
    EXPECT_EQ(reader.Session().CurrentBookName, "B");
    EXPECT_EQ(reader.Session().CurrentChapterIndex, 0);
    EXPECT_EQ(reader.Session().CurrentChapterTitle, ChapterTitle("200", 0));
    EXPECT_EQ(view.chapterList.SelectedRow(), 0);
    EXPECT_EQ(ShownPage(), "<html><body bgcolor=\"\"><h0>" + ChapterTitle("200", 0) +
                               ChapterBody("200", 0) + "</h0></body></html>");
    const auto records = ShelfRecords();
    ASSERT_EQ(records.size(), 1u);
    // Field 3 holds the bookmarked chapter title and field 5 its index: B's bookmark is at chapter
    // 0, not at A's chapter 5.
    EXPECT_EQ(records[0][3], ChapterTitle("200", 0));
    EXPECT_EQ(records[0][5], "0");
}

} // namespace
} // namespace veltrane::test
