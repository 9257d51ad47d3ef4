#include "reading_fixture.h"

namespace veltrane::test {
namespace {

struct ExpandCase {
    const char* urlTemplate;
    const char* id;
    const char* subId;
    const char* expected;
};

TEST(ExpandUrlTemplate, SubIdFirstThenIdEveryOccurrence) {
    const ExpandCase cases[] = {
        {"book/文章子序号/文章序号/index.html", "1234", "1", "book/1/1234/index.html"},
        {"b/文章序号/x/文章序号.html", "7", "3", "b/7/x/7.html"},
        {"http://h/plain/index.html", "7", "3", "http://h/plain/index.html"},
        {"b/文章子序号/文章序号/", "", "", "b///"},
        // A sub-id holding the id placeholder gets the id put in by the second replacement.
        {"b/文章子序号/", "42", "x文章序号y", "b/x42y/"},
        {"文章子序号文章序号", "I", "S", "SI"},
        {"", "1", "2", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExpandUrlTemplate(Gb(c.urlTemplate), Gb(c.id), Gb(c.subId)), Gb(c.expected))
            << c.urlTemplate;
}

class SiteProfileTest : public ReadingTest {};

TEST_F(SiteProfileTest, FirstOfTwoProfilesWithTheSameNameWins) {
    SiteProfile first = TestProfile(Gb("同名书库"), "http://first.example");
    first.chapterNumberPreFilter = "a";
    first.chapterNumberPostFilter = "b";
    first.chapterTitlePreFilter = "c";
    first.chapterTitlePostFilter = "d";
    first.bookNamePostFilter = "e";
    AddSite(first);
    AddSite(TestProfile(Gb("同名书库"), "http://second.example"));
    EXPECT_EQ(FindSiteProfile(siteStore, Gb("同名书库")), first);
}

TEST_F(SiteProfileTest, UnknownEmptyOrQuotedNameGivesAnAllEmptyProfile) {
    AddTestSite();
    for (const Text& name : {Gb("没有的书库"), Text(), Text("x' or '1'='1")})
        EXPECT_EQ(FindSiteProfile(siteStore, name), SiteProfile{}) << name;
    EXPECT_TRUE(storeErrors.empty());
}

TEST_F(SiteProfileTest, NameWithAQuoteIsFoundWhole) {
    AddSite(TestProfile(Gb("老王's书库"), "http://q.example"));
    EXPECT_EQ(FindSiteProfile(siteStore, Gb("老王's书库")).searchUrl, "http://q.example/search");
}

TEST_F(SiteProfileTest, SelectedSiteProfileFollowsTheChooser) {
    AddSite(TestProfile(Gb("甲"), "http://a.example"));
    AddSite(TestProfile(Gb("乙"), "http://b.example"));
    EXPECT_EQ(reader.SelectedSiteProfile().searchUrl, "http://a.example/search");
    view.siteChooser.SelectItem(1);
    EXPECT_EQ(reader.SelectedSiteProfile().searchUrl, "http://b.example/search");
    view.siteChooser.SelectItem(-1);
    EXPECT_EQ(reader.SelectedSiteProfile(), SiteProfile{});
}

} // namespace
} // namespace veltrane::test
