#include "reading_fixture.h"

namespace veltrane::test {
namespace {

using Messages = std::vector<std::pair<Text, Text>>;

const Messages& LastChapter() {
    static const Messages m{{Gb("这已经是最后一章了!"), Gb("错误信息")}};
    return m;
}
const Messages& FirstChapter() {
    static const Messages m{{Gb("这已经是第一章了!"), Gb("错误信息")}};
    return m;
}

class ChapterNavigationTest : public ReadingTest {
protected:
    ChapterNavigationTest() { AddTestSite(); }

    // A book of 20 chapters, chapter `c` shown, then the selection put on `selected`.
    void Reading(int c, int selected) {
        OpenBook("100");
        reader.ShowChapter(c);
        view.chapterList.SelectRow(selected);
        TakeMessages();
        requestsBefore_ = site.Requests().size();
    }
    // The chapters fetched since Reading().
    std::vector<std::string> Fetched() const {
        const auto targets = site.Targets();
        return {targets.begin() + static_cast<long>(requestsBefore_), targets.end()};
    }
    static std::string Chapter(int k) { return "/book/1/100/c" + std::to_string(k) + ".html"; }
    void ExpectShown(int k) {
        EXPECT_EQ(reader.Session().CurrentChapterIndex, k);
        EXPECT_EQ(view.chapterList.SelectedRow(), k);
        EXPECT_EQ(ShownPage(), "<html><body bgcolor=\"\"><h0>" + ChapterTitle("100", k) +
                                   ChapterBody("100", k) + "</h0></body></html>");
    }

    size_t requestsBefore_ = 0;
};

TEST_F(ChapterNavigationTest, EmptyListRefusesBothWays) {
    reader.NextChapter();
    EXPECT_EQ(TakeMessages(), LastChapter());
    reader.PreviousChapter();
    EXPECT_EQ(TakeMessages(), FirstChapter());
    EXPECT_TRUE(site.Requests().empty());
    EXPECT_EQ(view.chapter.navigations.size(), 0u);
}

TEST_F(ChapterNavigationTest, EndsOfTheBookRefuseWithoutFetching) {
    Reading(19, 19);
    reader.NextChapter();
    EXPECT_EQ(TakeMessages(), LastChapter());
    reader.ShowChapter(0);
    view.chapterList.SelectRow(0);
    const size_t before = site.Requests().size();
    reader.PreviousChapter();
    EXPECT_EQ(TakeMessages(), FirstChapter());
    EXPECT_EQ(site.Requests().size(), before);
    EXPECT_EQ(reader.Session().CurrentChapterIndex, 0);
}

TEST_F(ChapterNavigationTest, MovesStartFromTheChapterShownNotTheRowClicked) {
    Reading(5, 10);
    reader.NextChapter();
    EXPECT_EQ(Fetched(), std::vector<std::string>{Chapter(6)});
    ExpectShown(6);
    reader.PreviousChapter();
    reader.PreviousChapter();
    ExpectShown(4);
    EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(ChapterNavigationTest, LastRowMerelyClickedRefusesNext) {
    Reading(5, 19);
    reader.NextChapter();
    EXPECT_EQ(TakeMessages(), LastChapter());
    EXPECT_TRUE(Fetched().empty());
    EXPECT_EQ(reader.Session().CurrentChapterIndex, 5);
}

TEST_F(ChapterNavigationTest, NoRowSelectedNextMovesButPreviousRefuses) {
    Reading(5, -1);
    reader.PreviousChapter();
    EXPECT_EQ(TakeMessages(), FirstChapter());
    EXPECT_TRUE(Fetched().empty());
    view.chapterList.SelectRow(-1);
    reader.NextChapter();
    EXPECT_TRUE(TakeMessages().empty());
    ExpectShown(6);
}

// A move that would leave the catalogue is refused like one at its end, instead of showing the
// bare chapter address as chapter -1 or 20.
TEST_F(ChapterNavigationTest, MovesOutsideTheCatalogueAreRefused) {
    Reading(0, 5);
    reader.PreviousChapter();
    EXPECT_EQ(TakeMessages(), FirstChapter());
    Reading(19, -1);
    reader.NextChapter();
    EXPECT_EQ(TakeMessages(), LastChapter());
    EXPECT_TRUE(Fetched().empty());
    EXPECT_EQ(reader.Session().CurrentChapterIndex, 19);
    // The chapter shown is no row (a bookmark saved as -1): both moves start from the selected
    // row and stay inside the catalogue.
    for (const auto& [move, shown] :
         {std::pair{&Reader::PreviousChapter, 4}, std::pair{&Reader::NextChapter, 6}}) {
        Reading(-1, 5);
        (reader.*move)();
        EXPECT_TRUE(TakeMessages().empty());
        EXPECT_EQ(Fetched(), std::vector<std::string>{Chapter(shown)});
        ExpectShown(shown);
    }
}

TEST_F(ChapterNavigationTest, DoubleClickOnRow12ShowsItOnce) {
    Reading(3, 3);
    view.chapterList.SelectRow(12);
    reader.OnChapterActivated();
    EXPECT_EQ(Fetched(), std::vector<std::string>{Chapter(12)});
    ExpectShown(12);
    // Activation with no row selected shows nothing.
    view.chapterList.SelectRow(-1);
    reader.OnChapterActivated();
    EXPECT_EQ(Fetched().size(), 1u);
}

// Arrow keys and a double click arrive while a slow chapter is read. Every display runs to its
// end; the one that finishes last (the outer one) decides the page, the index and the
// selection, and the lists are untouched.
TEST_F(ChapterNavigationTest, KeysAndClicksDuringASlowChapterNeverMixTheState) {
    Reading(2, 2);
    site.Slow(Chapter(3), std::chrono::milliseconds(300));
    const auto right = [&] { reader.NextChapter(); };
    const auto left = [&] { reader.PreviousChapter(); };
    const auto doubleClick12 = [&] {
        view.chapterList.SelectRow(12);
        reader.OnChapterActivated();
    };
    WhenDispatched({right, doubleClick12, left, right, right},
                   [&] { return site.RequestsFor(Chapter(3)) > 0; });
    reader.NextChapter();
    ASSERT_TRUE(PendingFired());
    EXPECT_TRUE(TakeMessages().empty());
    // Outer move: 3. Inside it: 3 again, 12, then 11, 12, 13 from the chapter shown.
    EXPECT_EQ(Fetched(), (std::vector<std::string>{Chapter(3), Chapter(3), Chapter(12), Chapter(11),
                                                   Chapter(12), Chapter(13)}));
    ExpectShown(3);
    EXPECT_EQ(view.chapter.navigations.back(), ChapterFile());
    ASSERT_EQ(view.chapterList.RowCount(), 20);
    ASSERT_EQ(view.pageList.RowCount(), 20);
    for (int k = 0; k < 20; ++k) {
        EXPECT_EQ(view.chapterList.CellText(k, 0), ChapterTitle("100", k));
        EXPECT_EQ(view.pageList.CellText(k, 0), "c" + std::to_string(k) + ".html");
    }
    // The next key continues from the chapter shown.
    reader.NextChapter();
    ExpectShown(4);
}

} // namespace
} // namespace veltrane::test
