#include "reading_fixture.h"

#include "reading/preferences/replacement_rules.h"
#include "reading/site/chapter_cut.h"
#include "web/http_fetch.h"

namespace veltrane::test {
namespace {

TEST(CutChapter, TakesTitleAndBodyBetweenTheMarkers) {
    SiteProfile markers;
    markers.titleOpening = "<h1>";
    markers.titleClosing = "</h1>";
    markers.bodyOpening = Gb("【正文】");
    markers.bodyClosing = Gb("【完】");
    const Text page = "<h1>" + Gb("标题") + "</h1>x" + Gb("【正文】内容<br>&amp;【完】");
    EXPECT_EQ(CutChapter(page, markers), (ChapterText{Gb("标题"), Gb("内容<br>&amp;")}));
    // No markers at all (no profile): nothing is cut.
    EXPECT_EQ(CutChapter(page, SiteProfile{}), ChapterText{});
    // An empty page gives nothing either.
    EXPECT_EQ(CutChapter("", markers), ChapterText{});
}

class ChapterDisplayTest : public ReadingTest {
protected:
    ChapterDisplayTest() { AddTestSite(); }
};

TEST_F(ChapterDisplayTest, ThePageFileHoldsExactlyTheFrameTitleAndBody) {
    struct Case {
        int font;       // 中字体, 大字体, 默认字体
        int background; // 默认白色, 经典明黄, 经典淡蓝, 经典淡灰
        std::string colour;
        std::string level;
    };
    const Case cases[] = {
        {1, 2, "aliceblue", "2"},
        {0, 0, "", "1"},
        {2, 1, "beige", "3"},
        {2, 3, "#D7D7D7", "3"},
    };
    OpenBook("100");
    for (const auto& c : cases) {
        UseSettings(c.font, c.background);
        reader.ShowChapter(4);
        EXPECT_EQ(ShownPage(), "<html><body bgcolor=\"" + c.colour + "\"><h" + c.level + ">" +
                                   ChapterTitle("100", 4) + ChapterBody("100", 4) + "</h" +
                                   c.level + "></body></html>")
            << c.font << " " << c.background;
    }
    // Each display erased the view, sent it to the file and gave it the focus.
    EXPECT_EQ(view.chapter.navigations,
              std::vector<std::string>(1 + std::size(cases), ChapterFile()));
    EXPECT_EQ(view.chapter.invalidations, 1 + static_cast<int>(std::size(cases)));
    EXPECT_EQ(view.chapter.focusRequests, 1 + static_cast<int>(std::size(cases)));
    EXPECT_EQ(reader.Session().CurrentChapterIndex, 4);
    EXPECT_EQ(reader.Session().CurrentChapterTitle, ChapterTitle("100", 4));
    // The selection of the chapter list is the callers' business.
    EXPECT_EQ(view.chapterList.SelectedRow(), 0);
    EXPECT_FALSE(std::filesystem::exists(ChapterFile() + ".part"));
}

TEST_F(ChapterDisplayTest, UnreachableSiteShowsAnEmptyPageAndBookmarksAnEmptyTitle) {
    OpenBook("100");
    reader.AddToBookshelf();
    TakeMessages();
    UseSettings(1, 2);
    site.Stop();
    reader.ShowChapter(3);
    EXPECT_EQ(ShownPage(), "<html><body bgcolor=\"aliceblue\"><h2></h2></body></html>");
    EXPECT_EQ(reader.Session().CurrentChapterIndex, 3);
    EXPECT_EQ(reader.Session().CurrentChapterTitle, "");
    const auto records = ShelfRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0][3], "");
    EXPECT_EQ(records[0][5], "3");
    EXPECT_EQ(ShelfRows()[0][2], "");
    EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(ChapterDisplayTest, ADisplayAbandonedAtCloseWritesNeitherPageNorBookmark) {
    OpenBook("100");
    reader.AddToBookshelf();
    TakeMessages();
    const Text pageBefore = ShownPage();
    const auto shelfBefore = ShelfRecords();
    // The window closes while chapter 3 is on its way, as it does at the end of the close.
    site.Slow("/book/1/100/c3.html", std::chrono::seconds(60));
    WhenDispatched({[&] {
                       reader.AbandonRunningWorkflows();
                       AbandonRunningFetches();
                   }},
                   [&] { return site.RequestsFor("/book/1/100/c3.html") > 0; });
    const auto started = std::chrono::steady_clock::now();
    reader.ShowChapter(3);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    ASSERT_TRUE(PendingFired());
    EXPECT_EQ(ShownPage(), pageBefore);
    EXPECT_EQ(ShelfRecords(), shelfBefore);
    EXPECT_EQ(reader.Session().CurrentChapterIndex, 0);
}

// The reader's shaping (replacement rules, script) gets the book the chapter belongs to and
// changes only the page. Its regular expressions dispatch events: a book opened meanwhile
// decides the page, and the display overtaken writes nothing.
TEST_F(ChapterDisplayTest, TheShapingSeesItsBookAndYieldsToABookOpenedWhileItRuns) {
    OpenBook("100");
    std::vector<std::pair<Text, Text>> seen;
    reader.SetChapterShaping([&](const ChapterText& chapter, const BookKey& book) {
        seen.emplace_back(book.siteName, book.bookName);
        ProcessPendingEvents();
        return ChapterText{chapter.title + "?", chapter.body + "!"};
    });
    reader.ShowChapter(2);
    EXPECT_EQ(ShownPage(),
              ChapterPageText(-1, -1, ChapterTitle("100", 2) + "?", ChapterBody("100", 2) + "!"));
    EXPECT_EQ(reader.Session().CurrentChapterTitle, ChapterTitle("100", 2));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], std::make_pair(Gb("测试书库"), Gb("书0")));

    WhenDispatched({[&] { OpenBook("200", "1", 1); }}, [&] { return seen.size() == 2; });
    reader.ShowChapter(3);
    ASSERT_TRUE(PendingFired());
    EXPECT_EQ(ShownPage(),
              ChapterPageText(-1, -1, ChapterTitle("200", 0) + "?", ChapterBody("200", 0) + "!"));
    EXPECT_EQ(reader.Session().CurrentChapterIndex, 0);
    EXPECT_EQ(reader.Session().CurrentBookName, Gb("书1"));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2], std::make_pair(Gb("测试书库"), Gb("书1")));
}

// The chooser says where the next search goes; the open book keeps the site it was opened from,
// so another site chosen while reading changes neither the page nor the bookmark's site.
TEST_F(ChapterDisplayTest, AnotherSiteChosenWhileReadingLeavesTheBookOnItsSite) {
    OpenBook("100");
    reader.AddToBookshelf();
    TakeMessages();
    SiteProfile other = TestProfile(Gb("别的书库"), Base());
    other.titleOpening = "<title>";
    other.titleClosing = "</title>";
    other.bodyOpening = "<body>";
    other.bodyClosing = "<h1>";
    AddSite(other);
    view.siteChooser.SelectItem(1);
    reader.NextChapter();
    EXPECT_EQ(reader.Session().CurrentChapterTitle, ChapterTitle("100", 1));
    EXPECT_EQ(ShownPage(), ChapterPageText(-1, -1, ChapterTitle("100", 1), ChapterBody("100", 1)));
    EXPECT_EQ(reader.Session().CurrentSiteName, Gb("测试书库"));
    const auto records = ShelfRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0][6], Gb("测试书库"));
    EXPECT_EQ(records[0][5], "1");
    // A search of the other site leaves the open book where it is, too.
    Search(Gb("书"));
    EXPECT_EQ(reader.Session().CurrentSiteName, Gb("测试书库"));
    reader.AddToBookshelf();
    EXPECT_EQ(ShelfRecords().size(), 1u); // still shelved from its own site: nothing added
}

TEST_F(ChapterDisplayTest, IndexOutsideTheCatalogueFetchesTheBareChapterAddress) {
    OpenBook("100");
    for (int index : {-1, 20, 1000}) {
        reader.ShowChapter(index);
        EXPECT_EQ(site.Targets().back(), "/book/1/100/");
        EXPECT_EQ(reader.Session().CurrentChapterIndex, index);
    }
}

// A page that cannot be written is said once (the view shows the last page), not at every turn,
// and said again after a page could be written meanwhile. It used to pass in silence.
TEST_F(ChapterDisplayTest, AnUnwritablePageIsSaidOnceAndTheDisplayFinishes) {
    OpenBook("100");
    const Text before = ShownPage();
    // The file's place is taken by a directory: the page cannot be written there.
    std::filesystem::remove(ChapterFile());
    std::filesystem::create_directory(ChapterFile());
    reader.ShowChapter(2);
    EXPECT_TRUE(std::filesystem::is_directory(ChapterFile()));
    EXPECT_FALSE(std::filesystem::exists(ChapterFile() + ".part"));
    EXPECT_EQ(reader.Session().CurrentChapterIndex, 2);
    EXPECT_EQ(view.chapter.navigations.size(), 2u);
    const auto said = TakeMessages();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].second, Gb("错误信息"));
    EXPECT_NE(said[0].first.find("is a directory"), Text::npos);
    EXPECT_FALSE(before.empty());
    reader.ShowChapter(3);
    EXPECT_TRUE(TakeMessages().empty());

    std::filesystem::remove(ChapterFile());
    reader.ShowChapter(4);
    EXPECT_TRUE(TakeMessages().empty());
    std::filesystem::remove(ChapterFile());
    std::filesystem::create_directory(ChapterFile());
    reader.ShowChapter(5);
    EXPECT_EQ(TakeMessages().size(), 1u);
}

// The page goes through a temporary file of its own: a name that another reader of the data
// directory may be writing through, such as "1.html.part", is never in the way, the page keeps
// the file's mode, and nothing is left beside it.
TEST_F(ChapterDisplayTest, ThePageIsWrittenThroughATemporaryFileOfItsOwn) {
    OpenBook("100");
    std::filesystem::create_directory(ChapterFile() + ".part");
    std::filesystem::permissions(ChapterFile(), std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::owner_write);
    const auto entries = [&] {
        return std::distance(std::filesystem::directory_iterator(dir.Path()), {});
    };
    const auto before = entries();
    reader.ShowChapter(4);
    EXPECT_NE(ShownPage().find(ChapterTitle("100", 4) + ChapterBody("100", 4)), std::string::npos);
    EXPECT_EQ(std::filesystem::status(ChapterFile()).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(entries(), before);
}

} // namespace
} // namespace veltrane::test
