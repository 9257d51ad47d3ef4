// The optional catalogue columns on a real site: the section between the markers, a newest-first
// list turned around, a catalogue split over pages, and the chapter addresses a catalogue gives
// as absolute or root-relative resolved against the chapter-list page.

#include "reading_fixture.h"

#include "regex/regex_object.h"

namespace veltrane::test {
namespace {

Text Row(int k) {
    return "<li><a href=\"c" + std::to_string(k) + ".html\">" + ChapterTitle("100", k) +
           "</a></li>\n";
}
Text Rows(std::initializer_list<int> ks) {
    Text rows;
    for (int k : ks)
        rows += Row(k);
    return rows;
}
Text NextLink(const std::string& href) {
    return "<a class=\"next\" href=\"" + href + "\">next</a>";
}

class SiteCatalogueTest : public ReadingTest {
protected:
    static constexpr char kList[] = "/book/1/100/index.html";

    SiteProfile Profile() const { return TestProfile(Gb("目录站"), Base()); }
    void Open(const SiteProfile& profile) {
        AddSite(profile);
        OpenBook("100", "1");
    }
    std::vector<Text> Titles() const {
        std::vector<Text> titles;
        for (int r = 0; r < view.chapterList.RowCount(); ++r)
            titles.push_back(view.chapterList.CellText(r, 0));
        return titles;
    }
    static std::vector<Text> TitlesOf(std::initializer_list<int> ks) {
        std::vector<Text> titles;
        for (int k : ks)
            titles.push_back(ChapterTitle("100", k));
        return titles;
    }
};

TEST_F(SiteCatalogueTest, TheChapterPatternRunsBetweenTheMarkersOnly) {
    const Text latest = "<div class=\"latest\">" + Rows({9, 8, 7}) + "</div>";
    site.Put(kList, latest + "<div id=\"list\">" + Rows({0, 1, 2}) + "</div>" + Rows({5}));
    SiteProfile profile = Profile();
    profile.catalogueStart = "<div id=\"list\">";
    profile.catalogueEnd = "</div>";
    Open(profile);
    EXPECT_EQ(Titles(), TitlesOf({0, 1, 2}));
    EXPECT_EQ(reader.Session().CurrentChapterTitle, ChapterTitle("100", 0));
}

TEST_F(SiteCatalogueTest, MarkersEmptyOrMissingLeaveThePageOrItsEnd) {
    const Text page = Rows({9}) + "<div id=\"list\">" + Rows({0, 1}) + "</div>" + Rows({5});
    struct Case {
        const char* start;
        const char* end;
        std::vector<int> chapters;
    };
    const Case cases[] = {
        {"<div id=\"list\">", "", {0, 1, 5}},          // no end: up to the end of the page
        {"", "</div>", {9, 0, 1}},                     // no start: from the start of the page
        {"<div id=\"nope\">", "</div>", {9, 0, 1, 5}}, // a missing marker: the whole page
        {"<div id=\"list\">", "<nope>", {9, 0, 1, 5}},
    };
    site.Put(kList, page);
    reader.Book().SessionForTests().ChapterListUrl = Base() + kList;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " .. " + c.end);
        SiteProfile profile = Profile();
        profile.siteName += c.start;
        profile.siteName += c.end;
        profile.catalogueStart = c.start;
        profile.catalogueEnd = c.end;
        reader.Book().SessionForTests().Site = profile;
        reader.LoadChapterCatalogue();
        std::vector<Text> expected;
        for (int k : c.chapters)
            expected.push_back(ChapterTitle("100", k));
        EXPECT_EQ(Titles(), expected);
    }
}

TEST_F(SiteCatalogueTest, ANewestFirstListIsTurnedAroundSoRowZeroIsTheFirstChapter) {
    site.Put(kList, Rows({3, 2, 1, 0}));
    SiteProfile profile = Profile();
    profile.catalogueReversed = "1";
    Open(profile);
    EXPECT_EQ(Titles(), TitlesOf({0, 1, 2, 3}));
    EXPECT_EQ(view.pageList.CellText(0, 0), "c0.html");
    EXPECT_EQ(site.Targets().back(), "/book/1/100/c0.html");
}

TEST_F(SiteCatalogueTest, PagesAreFollowedAndAppendedThenTurnedAroundAsAWhole) {
    // Newest first over three pages, linked relatively, by root and absolutely.
    site.Put(kList, Rows({8, 7, 6}) + NextLink("index_2.html"));
    site.Put("/book/1/100/index_2.html", Rows({5, 4, 3}) + NextLink("/book/1/100/index_3.html"));
    site.Put("/book/1/100/index_3.html", Rows({2, 1, 0}));
    SiteProfile profile = Profile();
    profile.catalogueReversed = "1";
    profile.catalogueNextPagePattern = "<a class=\"next\" href=\"([^\"]+)\">";
    Open(profile);
    EXPECT_EQ(Titles(), TitlesOf({0, 1, 2, 3, 4, 5, 6, 7, 8}));
    // One set of page-list columns per load, however many pages.
    EXPECT_EQ(view.pageList.ColumnCount(), 1 + 2);
    EXPECT_EQ(site.RequestsFor("/book/1/100/index_3.html"), 1);
}

// A chapter pattern that backtracks over a catalogue of three pages: it runs out of time on the
// first page, and the catalogue, one step, reads no further page and runs it no more.
TEST_F(SiteCatalogueTest, AChapterPatternThatRanOutIsNotRunOverTheNextPages) {
    Text many;
    for (int k = 0; k < 20000; ++k)
        many += Row(k % 50);
    site.Put(kList, many + NextLink("index_2.html") + "ZZZ");
    site.Put("/book/1/100/index_2.html", many + NextLink("index_3.html") + "ZZZ");
    site.Put("/book/1/100/index_3.html", many + "ZZZ");
    SiteProfile profile = Profile();
    profile.chapterPattern = "<li><a href=\"(c\\d+\\.html)\">(.*?)</a></li>(?=[\\s\\S]*ZZZ)";
    profile.catalogueNextPagePattern = "<a class=\"next\" href=\"([^\"]+)\">";
    const std::chrono::milliseconds budget = SetRegexRunBudget(std::chrono::milliseconds(300));
    Open(profile);
    (void)SetRegexRunBudget(budget);
    EXPECT_EQ(site.RequestsFor(kList), 1);
    EXPECT_EQ(site.RequestsFor("/book/1/100/index_2.html"), 0);
    EXPECT_EQ(site.RequestsFor("/book/1/100/index_3.html"), 0);
    EXPECT_TRUE(Titles().empty());
}

TEST_F(SiteCatalogueTest, ALoopOrAnotherHostEndsTheCatalogueWithThePagesRead) {
    const std::string otherHost = "http://localhost:" + Base().substr(Base().rfind(':') + 1);
    site.Put(kList, Rows({0}) + NextLink("index_2.html"));
    site.Put("/book/1/100/index_2.html", Rows({1}) + NextLink("./index.html#top"));
    site.Put("/book/1/200/index.html", Rows({0}) + NextLink(otherHost + "/book/1/200/p2.html"));
    SiteProfile profile = Profile();
    profile.catalogueNextPagePattern = "<a class=\"next\" href=\"([^\"]+)\">";
    Open(profile);
    EXPECT_EQ(Titles(), TitlesOf({0, 1}));
    EXPECT_EQ(site.RequestsFor(kList), 1);

    OpenBook("200", "1");
    EXPECT_EQ(Titles(), TitlesOf({0}));
    EXPECT_EQ(site.RequestsFor("/book/1/200/p2.html"), 0);
}

TEST_F(SiteCatalogueTest, AbsoluteAndRootRelativeChapterAddressesResolveAgainstTheListPage) {
    // The prefix differs from the list's folder, so that a relative address shows it is
    // appended to the prefix while the others are not.
    site.Put("/list/100.html", "<li><a href=\"/book/1/100/c1.html\">a</a></li>"
                               "<li><a href=\"" +
                                   Base() +
                                   "/book/1/100/c2.html\">b</a></li>"
                                   "<li><a href=\"c3.html\">c</a></li>"
                                   "<li><a href=\"//" +
                                   Base().substr(7) + "/book/1/100/c4.html\">d</a></li>");
    SiteProfile profile = Profile();
    profile.chapterPattern = "<li><a href=\"([^\"]+)\">(.*?)</a></li>";
    profile.chapterListUrlTemplate = Base() + Gb("/list/文章序号.html");
    Open(profile);
    for (int row = 0; row < 4; ++row) {
        reader.ShowChapter(row);
        EXPECT_EQ(site.Targets().back(), "/book/1/100/c" + std::to_string(row + 1) + ".html");
        EXPECT_EQ(reader.Session().CurrentChapterTitle, ChapterTitle("100", row + 1));
    }
}

} // namespace
} // namespace veltrane::test
