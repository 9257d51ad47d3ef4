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

// The chooser lists the sites and then "全部书库", which names no profile of its own.
TEST_F(SiteProfileTest, TheSearchGoesToTheSiteTheChooserNames) {
    AddSite(TestProfile(Gb("甲"), "http://a.example"));
    AddSite(TestProfile(Gb("乙"), "http://b.example"));
    EXPECT_EQ(view.siteChooser.ItemCount(), 3);
    EXPECT_EQ(view.siteChooser.ItemText(2), Gb("全部书库"));
    EXPECT_EQ(reader.SearchSiteProfile().searchUrl, "http://a.example/search");
    view.siteChooser.SelectItem(1);
    EXPECT_EQ(reader.SearchSiteProfile().searchUrl, "http://b.example/search");
    EXPECT_FALSE(reader.AllSitesChosen());
    view.siteChooser.SelectItem(2);
    EXPECT_TRUE(reader.AllSitesChosen());
    EXPECT_EQ(reader.SearchSiteProfile(), SiteProfile{});
    view.siteChooser.SelectItem(-1);
    EXPECT_EQ(reader.SearchSiteProfile(), SiteProfile{});
}

// A new sk.mdb holds every field of the table, in its order, as text.
TEST_F(SiteProfileTest, ANewSiteDatabaseHasEveryFieldOfTheTable) {
    RecordSetStore store;
    store.Connect(dir.File("sk.mdb"));
    SiteProfile profile;
    for (std::size_t i = 0; i < kSiteProfileFieldCount; ++i)
        profile.*kSiteProfileFields[i].member = Gb("值") + NumberToText(static_cast<long long>(i));
    AddSite(profile);
    EXPECT_EQ(FindSiteProfile(siteStore, profile.siteName), profile);
    store.OpenTable(Gb("书库信息"));
    for (std::size_t i = 0; i < kSiteProfileFieldCount; ++i)
        EXPECT_EQ(store.ReadText(static_cast<int>(i)), profile.*kSiteProfileFields[i].member)
            << kSiteProfileFields[i].name;
    EXPECT_EQ(store.ReadText(static_cast<int>(kSiteProfileFieldCount)), "");
}

// An sk.mdb made before the optional columns existed: the nineteen in another order, plus a
// column of the user's own. It reads and reads a book exactly as before.
TEST_F(SiteProfileTest, AnOldNineteenColumnTableReadsAsBefore) {
    std::vector<std::string> columns = {"备注"};
    for (const SiteProfileField& field : kSiteProfileFields)
        if (!field.optional)
            columns.insert(columns.begin(), field.name); // reversed order
    ASSERT_EQ(columns.size(), 20u);
    const std::string old = dir.File("old.mdb");
    ASSERT_TRUE(EnsureDatabase(old, CreateTableStatement("书库信息", columns, "TEXT")));
    const SiteProfile profile = TestProfile(Gb("旧书库"), Base());
    {
        RecordSetStore store;
        store.Connect(old);
        store.OpenTable(Gb("书库信息"));
        store.AddRecord();
        for (std::size_t c = 0; c < columns.size(); ++c)
            for (const SiteProfileField& field : kSiteProfileFields)
                if (columns[c] == field.name)
                    store.WriteText(static_cast<int>(c), profile.*field.member);
        store.Update();
    }
    siteStore.Connect(old);
    EXPECT_EQ(FindSiteProfile(siteStore, profile.siteName), profile);
    EXPECT_TRUE(storeErrors.empty());

    reader.LoadSites();
    OpenBook("100", "1");
    EXPECT_EQ(site.Requests()[0].body, "searchclass=1&searchkey=%CA%E9");
    EXPECT_EQ(view.chapterList.RowCount(), 20);
    EXPECT_EQ(ShownPage(), "<html><body bgcolor=\"\"><h0>" + ChapterTitle("100", 0) +
                               ChapterBody("100", 0) + "</h0></body></html>");
    EXPECT_EQ(site.Targets(), (std::vector<std::string>{"/search", "/book/1/100/index.html",
                                                        "/book/1/100/c0.html"}));
}

TEST(SiteProfileFieldProblem, NamesWhatIsWrongWithAValue) {
    const auto problem = [](const char* name, const char* value) {
        for (const SiteProfileField& field : kSiteProfileFields)
            if (std::string(field.name) == name)
                return SiteProfileFieldProblem(field, Gb(value));
        return std::string("no such field");
    };
    EXPECT_EQ(problem("搜索方式", ""), "");
    EXPECT_EQ(problem("搜索方式", "get"), "");
    EXPECT_EQ(problem("搜索方式", "PUT"), "must be one of: POST, GET");
    EXPECT_EQ(problem("网站编码", "utf-8"), "");
    EXPECT_EQ(problem("目录倒序", "yes"), "must be one of: 0, 1");
    EXPECT_EQ(problem("作者正则", "(a"), "the pattern does not compile");
    EXPECT_EQ(problem("正文净化正则", "a\n\n(b\nc"), "line 3: the pattern does not compile");
    EXPECT_EQ(problem("正文净化正则", "a\r\nb"), "");
    EXPECT_EQ(problem("搜索参数", "(a"), "");
    EXPECT_EQ(problem("请求间隔", "200"), "");
    EXPECT_EQ(problem("最大并发", ""), "");
    EXPECT_EQ(problem("占位章节正则", ""), "");
    EXPECT_EQ(problem("占位章节正则", "(手打中"), "the pattern does not compile");
    for (const char* bad : {"-1", "1.5", "2 ", "600001", "99999999999"})
        EXPECT_EQ(problem("请求间隔", bad), "must be a whole number from 0 to 600000") << bad;
}

// The pace a profile asks for; an unusable value asks nothing rather than something odd.
TEST(SitePaceOf, ReadsIntervalAndLimitAndIgnoresTheUnusable) {
    struct Case {
        const char* interval;
        const char* concurrent;
        long intervalMs;
        int maxConcurrent;
    };
    const Case cases[] = {
        {"", "", 0, 0},
        {"200", "2", 200, 2},
        {"0", "0", 0, 0},
        {"-5", "x", 0, 0},
        {"600000", "1", 600000, 1},
        {"700000", "3", 0, 3},
        {"99999999999", "", 0, 0},
    };
    for (const Case& c : cases) {
        SiteProfile profile;
        profile.requestInterval = c.interval;
        profile.maxConcurrentRequests = c.concurrent;
        const SitePace pace = SitePaceOf(profile);
        EXPECT_EQ(pace.interval.count(), c.intervalMs) << c.interval;
        EXPECT_EQ(pace.maxConcurrent, c.maxConcurrent) << c.concurrent;
    }
}

} // namespace
} // namespace veltrane::test
