// The optional chapter columns on a real site: a chapter split over pages, ads and watermarks
// cleaned out of body and title, and the bad inputs a profile or a site may bring: a next-page
// loop, a next page on another host, a cleaning pattern that does not compile or that matches
// everything, a page in the site's UTF-8 that declares no charset.

#include "reading_fixture.h"

#include "reading/site/chapter_cut.h"

namespace veltrane::test {
namespace {

Text Page(const Text& title, const Text& body, const std::string& next = {}) {
    return "<html><body><h1>" + title + "</h1><div id=\"content\">" + body + "</div>" +
           (next.empty() ? Text()
                         : "<a id=\"next\" href=\"" + next + "\">" + Gb("下一页") + "</a>") +
           "</body></html>";
}

class SiteChapterTest : public ReadingTest {
protected:
    SiteProfile Profile() const {
        SiteProfile profile = TestProfile(Gb("正文站"), Base());
        profile.chapterNextPagePattern = Gb("<a id=\"next\" href=\"([^\"]+)\">下一页</a>");
        return profile;
    }
    // Opens book 100 on the profile and shows chapter 0 (c0.html) again.
    void ShowFirstChapter(const SiteProfile& profile) {
        AddSite(profile);
        OpenBook("100", "1");
    }
    // "title|body" of the chapter on screen.
    Text Shown() {
        const Text page = ShownPage();
        const std::size_t open = page.find('>', page.find("\"><h") + 2) + 1;
        const Text inside = page.substr(open, page.rfind("</h", page.rfind("</body>")) - open);
        const Text& title = reader.Session().CurrentChapterTitle;
        return title + "|" + (inside.starts_with(title) ? inside.substr(title.size()) : inside);
    }
};

TEST_F(SiteChapterTest, PagesOfAChapterAreJoinedUnderTheFirstPagesTitle) {
    site.Put("/book/1/100/c0.html", Page(Gb("第一章 (1/3)"), Gb("甲"), "c0_2.html"));
    site.Put("/book/1/100/c0_2.html", Page(Gb("第一章 (2/3)"), Gb("乙"), "/book/1/100/c0_3.html"));
    site.Put("/book/1/100/c0_3.html", Page(Gb("第一章 (3/3)"), Gb("丙")));
    SiteProfile profile = Profile();
    profile.titleCleaningPatterns = " \\(\\d+/\\d+\\)";
    ShowFirstChapter(profile);
    EXPECT_EQ(reader.Session().CurrentChapterTitle, Gb("第一章"));
    EXPECT_EQ(Shown(), Gb("第一章|甲乙丙"));
    EXPECT_EQ(site.RequestsFor("/book/1/100/c0_3.html"), 1);
    // The bookmark and the chapter's place are the first page's.
    EXPECT_EQ(reader.Session().CurrentChapterIndex, 0);
}

TEST_F(SiteChapterTest, ALoopAnotherHostOrThePageLimitEndsTheChapter) {
    const std::string otherHost = "http://localhost:" + Base().substr(Base().rfind(':') + 1);
    // c0 -> c0_2 -> c0 again: each page once.
    site.Put("/book/1/100/c0.html", Page("T", "a", "c0_2.html"));
    site.Put("/book/1/100/c0_2.html", Page("T", "b", "c0.html#top"));
    // c1 -> a page on another host: not followed.
    site.Put("/book/1/100/c1.html", Page("T", "c", otherHost + "/book/1/100/c1_2.html"));
    // c2 -> c2_1 -> c2_2 -> ... without end: fifty pages are read.
    for (int p = 0; p < 60; ++p)
        site.Put("/book/1/100/c2" + (p ? "_" + std::to_string(p) : "") + ".html",
                 Page("T", "p", "c2_" + std::to_string(p + 1) + ".html"));
    ShowFirstChapter(Profile());
    EXPECT_EQ(Shown(), "T|ab");
    EXPECT_EQ(site.RequestsFor("/book/1/100/c0.html"), 1);
    EXPECT_EQ(site.RequestsFor("/book/1/100/c0_2.html"), 1);

    reader.ShowChapter(1);
    EXPECT_EQ(Shown(), "T|c");
    EXPECT_EQ(site.RequestsFor("/book/1/100/c1_2.html"), 0);

    reader.ShowChapter(2);
    EXPECT_EQ(Shown(), "T|" + Text(kMaxChapterPages, 'p'));
    EXPECT_EQ(site.RequestsFor("/book/1/100/c2_49.html"), 1);
    EXPECT_EQ(site.RequestsFor("/book/1/100/c2_50.html"), 0);
}

TEST_F(SiteChapterTest, CleaningRemovesAdsAndWatermarksAndSkipsBadPatterns) {
    const Text body = Gb("第一段。<br>请记住本站域名：demo.example<br>第二段。演示书库首发<br>");
    site.Put("/book/1/100/c0.html", Page(Gb("第一章【广告】"), body));
    struct Case {
        const char* what;
        const char* bodyPatterns;
        const char* titlePatterns;
        const char* expected;
    };
    const Case cases[] = {
        {"ads and watermark", "请记住本站域名.*?<br>\n演示书库首发", "【广告】",
         "第一章|第一段。<br>第二段。<br>"},
        // A pattern that does not compile removes nothing; the others still apply.
        {"does not compile", "(unclosed\r\n演示书库首发", "",
         "第一章【广告】|第一段。<br>请记住本站域名：demo.example<br>第二段。<br>"},
        // One that would take the whole body (or title) is not applied.
        {"matches everything", "[\\s\\S]*\n演示书库首发", ".*",
         "第一章【广告】|第一段。<br>请记住本站域名：demo.example<br>第二段。<br>"},
        // Letter case is ignored, as in every pattern of a profile.
        {"letter case", "DEMO\\.EXAMPLE", "",
         "第一章【广告】|第一段。<br>请记住本站域名：<br>第二段。演示书库首发<br>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SiteProfile profile = Profile();
        profile.siteName += c.what;
        profile.bodyCleaningPatterns = Gb(c.bodyPatterns);
        profile.titleCleaningPatterns = Gb(c.titlePatterns);
        if (view.chapterList.RowCount() == 0)
            ShowFirstChapter(profile);
        // The open book reads the profile it holds: each case swaps its cleaning under it.
        reader.Book().SessionForTests().Site = profile;
        reader.ShowChapter(0);
        EXPECT_EQ(Shown(), Gb(c.expected));
    }
}

TEST_F(SiteChapterTest, AUtf8PageWithoutCharsetIsReadInTheSiteEncoding) {
    site.Put("/book/1/100/c0.html", Gb18030ToUtf8(Page(Gb("第一章"), Gb("云岭"))));
    SiteProfile profile = Profile();
    profile.siteEncoding = "UTF-8";
    ShowFirstChapter(profile);
    EXPECT_EQ(Shown(), Gb("第一章|云岭"));
}

// The pages of a chapter as a download drives them: one page at a time, by any fetch.
TEST(ChapterPages, GivesEachNextAddressAndJoinsTheCutPages) {
    SiteProfile profile;
    profile.titleOpening = "<h1>";
    profile.titleClosing = "</h1>";
    profile.bodyOpening = "<div id=\"content\">";
    profile.bodyClosing = "</div>";
    profile.chapterNextPagePattern = Gb("<a id=\"next\" href=\"([^\"]+)\">下一页</a>");
    ChapterPages pages(profile, "http://s/b/1.html");
    EXPECT_EQ(pages.Add(Page("T", "x", "1_2.html")), "http://s/b/1_2.html");
    EXPECT_EQ(pages.Add(Page("U", "y")), "");
    EXPECT_EQ(pages.Chapter(), (ChapterText{"T", "xy"}));
    EXPECT_EQ(pages.Trail().PagesRead(), 2);
    EXPECT_EQ(pages.Trail().End(), TrailEnd::NoNextPage);
}

} // namespace
} // namespace veltrane::test
