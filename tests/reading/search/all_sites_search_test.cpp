// Searching every site at once over real loopback sites: each site's outcome named, the
// misbehaving ones bounded by their deadline, the limits on sites and requests held, and a stop
// that lets nothing land afterwards.

#include "reading_fixture.h"

#include "reading/search/all_sites_requests.h"
#include "reading/search/all_sites_search.h"
#include "regex/regex_object.h"
#include "support/run_until.h"

#include <QElapsedTimer>

#include <atomic>
#include <map>
#include <thread>

namespace veltrane::test {
namespace {

using namespace std::chrono_literals;
using Kind = SiteSearchOutcome::Kind;

// Collects what the search reports. Outcomes and results are keyed by site name, so each test
// gives its profiles distinct names, while order keeps the site indices the callback passes, in
// the order the calls came.
struct Ended {
    std::map<Text, SiteSearchOutcome> outcomes; // by site name
    std::map<Text, SearchResults> results;
    std::vector<int> order; // sites in the order they answered
    bool allDone = false;
};

class SearchAllSitesTest : public ::testing::Test {
protected:
    // Builds the search with a per-site callback that records into ended and a done callback that
    // sets allDone, then starts it. The caller keeps the returned object alive across RunUntil,
    // which is where the tests wait for those callbacks.
    std::unique_ptr<AllSitesSearch> Run(std::vector<SiteProfile> profiles, const Text& keyword,
                                        AllSitesSearchLimits limits = {}) {
        auto search = std::make_unique<AllSitesSearch>(
            std::move(profiles), keyword,
            [this](int site, const SiteSearchOutcome& outcome, const SearchResults& found) {
                ended.outcomes[outcome.siteName] = outcome;
                ended.results[outcome.siteName] = found;
                ended.order.push_back(site);
            },
            [this] { ended.allDone = true; }, limits);
        search->Start();
        return search;
    }
    // Drops the last character of the root URL, its slash, so the base can be joined with paths
    // that begin with a slash, as Base(get) + "/s" does below.
    static std::string Base(const TestSite& site) {
        const std::string url = site.Url("/");
        return url.substr(0, url.size() - 1);
    }
    Ended ended;
};

// Concatenates count book rows named name plus index, with ids from 1. For example, Rows(3, 甲)
// gives 甲0, 甲1 and 甲2 with ids 1, 2 and 3, which is why rows[2].name is 甲2 further down.
Text Rows(int count, const Text& name) {
    Text page;
    for (int i = 0; i < count; ++i)
        page += BookRow(name + NumberToText(i), Gb("作者"), std::to_string(i + 1), "1");
    return page;
}

// The hanging site answers only after 20 s, ten times the 2 s deadline, and the flood site lists
// 10000 rows, far over the cap of 500 that the outcome words expect.
TEST_F(SearchAllSitesTest, EveryMisbehavingSiteIsNamedAndTheOthersKeepTheirResults) {
    TestSite good, hanging, flood;
    good.Put("/search", BookRow(Gb("剑歌"), Gb("南山"), "7", "1"));
    hanging.Put("/search", BookRow(Gb("剑歌"), Gb("南山"), "8", "1"), 20s);
    flood.Put("/search", Rows(10000, Gb("剑歌")));

    // Points at the good site, but its id pattern opens a group it never closes, so this site
    // fails on its pattern rather than its transfer.
    SiteProfile broken = TestProfile(Gb("坏正则"), Base(good));
    broken.bookIdPattern = "<td class=\"id\">(\\d+</td>";
    // The .invalid top-level domain is reserved and never resolves.
    SiteProfile nowhere = TestProfile(Gb("无此主机"), "http://no-such-host.invalid");
    const std::vector<SiteProfile> profiles = {
        TestProfile(Gb("好站"), Base(good)),
        TestProfile(Gb("同主机"), Base(good)), // a second profile for the same host
        TestProfile(Gb("挂起"), Base(hanging)),
        TestProfile(Gb("洪水"), Base(flood)),
        broken,
        nowhere,
    };
    constexpr auto kDeadline = 2s;
    QElapsedTimer clock;
    clock.start();
    // The third limit is the per-site deadline. At 2 s the whole run must end within 3000 ms, so
    // the hanging site is cut off rather than awaited.
    const auto search = Run(profiles, Gb("剑歌"), {8, 2, kDeadline});
    RunUntil([&] { return ended.allDone; });
    EXPECT_LT(clock.elapsed(), std::chrono::milliseconds(kDeadline + 1s).count());

    ASSERT_EQ(ended.outcomes.size(), profiles.size());
    EXPECT_EQ(OutcomeWords(ended.outcomes[Gb("好站")]), "found 1");
    EXPECT_EQ(OutcomeWords(ended.outcomes[Gb("同主机")]), "found 1");
    EXPECT_EQ(ended.results[Gb("好站")].Book(0)->id, "7");
    EXPECT_EQ(OutcomeWords(ended.outcomes[Gb("挂起")]), "timed out");
    EXPECT_EQ(OutcomeWords(ended.outcomes[Gb("洪水")]), "found 500 (cut at 500)");
    // Rows and ids are cut to the same count, so each kept row still has its id.
    EXPECT_EQ(ended.results[Gb("洪水")].rows.size(), kMaxResultsPerSite);
    EXPECT_EQ(ended.results[Gb("洪水")].bookIds.size(), kMaxResultsPerSite);
    EXPECT_EQ(ended.outcomes[Gb("坏正则")].kind, Kind::Failed);
    EXPECT_NE(ended.outcomes[Gb("坏正则")].reason.find("does not compile"), std::string::npos)
        << ended.outcomes[Gb("坏正则")].reason;
    // A name that does not resolve fails, or at worst runs into its deadline: it is named
    // either way.
    const Kind nowhereKind = ended.outcomes[Gb("无此主机")].kind;
    EXPECT_TRUE(nowhereKind == Kind::Failed || nowhereKind == Kind::TimedOut);
    EXPECT_FALSE(search->IsRunning());
    // SitesDone counts failed and timed-out sites too: six in all.
    EXPECT_EQ(search->SitesDone(), static_cast<int>(profiles.size()));

    // What the reader is told of each site, and the count of those that gave nothing usable.
    EXPECT_EQ(SiteOutcomeLine(ended.outcomes[Gb("好站")]), Gb("好站：找到 1 本"));
    EXPECT_EQ(SiteOutcomeLine(ended.outcomes[Gb("挂起")]), Gb("挂起：超时"));
    EXPECT_EQ(SiteOutcomeLine(ended.outcomes[Gb("洪水")]),
              Gb("洪水：找到 500 本（只取前 500 本）"));
    // Only the prefix of the failure line is fixed, because the reason that follows it is free
    // text.
    EXPECT_EQ(SiteOutcomeLine(ended.outcomes[Gb("坏正则")]).rfind(Gb("坏正则：失败（"), 0), 0u);
    // The arguments map in order onto the line: 6 of 6 sites searched, 2 books, 1 site over the
    // cap, 3 failed or timed out.
    EXPECT_EQ(
        SearchProgressLine(6, 6, 2, 1, 3),
        Gb("已搜索 6/6 个书库，找到 2 本（1 个书库结果过多，只取前 500 本），3 个失败或超时"));
}

// The default profile posts the keyword in GBK (甲 as %BC%D7). The GET profile puts it in the query
// in UTF-8 (%E7%94%B2), and its answer is served in UTF-8 to match.
TEST_F(SearchAllSitesTest, EachSiteIsAskedAsItsProfileSays) {
    TestSite post, get;
    post.Put("/search", Rows(2, Gb("甲")));
    // The answer is registered under the full target including its query, so only a request
    // carrying the UTF-8 keyword gets these three rows.
    get.Put("/s?q=%E7%94%B2", Gb18030ToUtf8(Rows(3, Gb("甲"))));
    SiteProfile byGet = TestProfile(Gb("取"), Base(get));
    byGet.searchUrl = Base(get) + "/s";
    byGet.searchMethod = "GET";
    byGet.searchParameters = Gb("q=搜索关键字");
    byGet.siteEncoding = "UTF-8";
    const auto search = Run({TestProfile(Gb("投"), Base(post)), byGet}, Gb("甲"));
    RunUntil([&] { return ended.allDone; });

    ASSERT_EQ(post.Requests().size(), 1u);
    EXPECT_EQ(post.Requests()[0].method, "POST");
    EXPECT_EQ(post.Requests()[0].body, "searchclass=1&searchkey=%BC%D7");
    EXPECT_EQ(OutcomeWords(ended.outcomes[Gb("投")]), "found 2");
    EXPECT_EQ(OutcomeWords(ended.outcomes[Gb("取")]), "found 3");
    EXPECT_EQ(ended.results[Gb("取")].rows[2].name, Gb("甲2"));
    EXPECT_EQ(ended.results[Gb("投")].siteName, Gb("投"));
}

// Both profiles share one server. The first gets a page with no book rows, while the second asks
// for a path nothing was put at, and the outcome words keep the empty answer apart from the 404.
TEST_F(SearchAllSitesTest, NothingFoundAndAnErrorAnswerAreToldApart) {
    TestSite site;
    site.Put("/search", "<html>no books</html>");
    SiteProfile missing = TestProfile(Gb("缺页"), Base(site));
    missing.searchUrl = Base(site) + "/gone";
    const auto search = Run({TestProfile(Gb("空"), Base(site)), missing}, Gb("甲"));
    RunUntil([&] { return ended.allDone; });
    EXPECT_EQ(OutcomeWords(ended.outcomes[Gb("空")]), "nothing");
    EXPECT_EQ(OutcomeWords(ended.outcomes[Gb("缺页")]), "failed: HTTP status 404");
}

// A server that counts the requests it holds at once, over every host it is shared by.
class CountingSite {
public:
    // Holds the counters by reference so that several servers can add to one pair. The counters
    // must outlive every CountingSite built on them.
    explicit CountingSite(std::atomic<int>& now, std::atomic<int>& most) : now_(now), most_(most) {}
    [[nodiscard]] std::string Base() const {
        const std::string url = server_.Url("/");
        return url.substr(0, url.size() - 1);
    }

private:
    // Each request raises now_ and lifts most_ to it if higher. On a failed exchange,
    // compare_exchange_weak reloads seen, so the loop ends once most_ holds n or more. The 150 ms
    // sleep keeps each request open long enough for concurrent ones to overlap before now_ falls
    // again.
    HttpResponse Answer() {
        const int n = ++now_;
        int seen = most_.load();
        while (n > seen && !most_.compare_exchange_weak(seen, n)) {
        }
        std::this_thread::sleep_for(150ms);
        --now_;
        HttpResponse response;
        response.body = BookRow(Gb("甲"), "a", "1", "1");
        return response;
    }
    std::atomic<int>& now_;
    std::atomic<int>& most_;
    // Declared after the two references, so it is built after them and destroyed before them; its
    // handler calls Answer, which uses both.
    LoopbackServer server_{[this](const HttpRequest&) { return Answer(); }};
};

// Twelve sites exceed the cap of eight, so the peak must equal the cap and not merely stay below
// it.
TEST_F(SearchAllSitesTest, AtMostEightSitesAndTwoRequestsToOneHostRunAtOnce) {
    std::atomic<int> now{0}, mostAcrossSites{0};
    std::vector<std::unique_ptr<CountingSite>> sites;
    std::vector<SiteProfile> profiles;
    for (int i = 0; i < 12; ++i) {
        sites.push_back(std::make_unique<CountingSite>(now, mostAcrossSites));
        profiles.push_back(TestProfile("s" + NumberToText(i), sites.back()->Base()));
    }
    auto search = Run(profiles, Gb("甲"));
    RunUntil([&] { return ended.allDone; });
    EXPECT_EQ(mostAcrossSites.load(), kMaxSitesSearchedAtOnce);
    EXPECT_EQ(ended.outcomes.size(), 12u);

    // Five profiles on one server, so the peak of requests held at once must reach the per-host
    // cap.
    std::atomic<int> hostNow{0}, mostOnHost{0};
    CountingSite shared(hostNow, mostOnHost);
    std::vector<SiteProfile> sameHost;
    for (int i = 0; i < 5; ++i)
        sameHost.push_back(TestProfile("h" + NumberToText(i), shared.Base()));
    // The callbacks write into this member through this, so resetting it clears the first run's
    // records. Reassigning search then destroys the first search.
    ended = {};
    search = Run(sameHost, Gb("甲"));
    RunUntil([&] { return ended.allDone; });
    EXPECT_EQ(mostOnHost.load(), kMaxSearchRequestsPerHost);
    EXPECT_EQ(ended.outcomes.size(), 5u);
}

TEST_F(SearchAllSitesTest, AStoppedSearchHandsOnNothingMore) {
    TestSite quick, slow;
    quick.Put("/search", Rows(1, Gb("甲")));
    slow.Put("/search", Rows(1, Gb("甲")), 400ms);
    const auto search =
        Run({TestProfile(Gb("快"), Base(quick)), TestProfile(Gb("慢"), Base(slow))}, Gb("甲"));
    // Waits for the first outcome, the quick site's, while the slow one is still 400 ms away.
    RunUntil([&] { return ended.outcomes.size() == 1; });
    search->Stop();
    EXPECT_FALSE(search->IsRunning());
    QElapsedTimer clock;
    clock.start();
    // 800 ms is twice the slow site's delay, so its answer would have landed by now had the stop
    // let it through. The done callback must not fire either.
    RunUntil([&] { return clock.elapsed() > 800; });
    EXPECT_EQ(ended.outcomes.size(), 1u);
    EXPECT_EQ(ended.outcomes.count(Gb("快")), 1u);
    EXPECT_FALSE(ended.allDone);
}

// One profile whose pattern is too slow for its answer, searched with healthy sites that answer
// while that answer is cut: the slow site fails, naming its pattern, and each healthy site's
// deadline counts from its own transfer, so none of them is reported as timed out.
TEST_F(SearchAllSitesTest, ASlowPatternIsItsSiteFailureAndStallsNoOtherSite) {
    TestSite slow;
    // Twenty thousand rows followed by ZZZ: for each match, the lookahead in the author pattern
    // scans the rest of the page.
    slow.Put("/search", Rows(20000, Gb("甲")) + "ZZZ");
    SiteProfile slowProfile = TestProfile(Gb("慢站"), Base(slow));
    slowProfile.authorPattern = "<td class=\"author\">(.*?)</td>(?=[\\s\\S]*ZZZ)";
    std::vector<std::unique_ptr<TestSite>> healthy;
    std::vector<SiteProfile> profiles{slowProfile};
    for (int i = 0; i < 4; ++i) {
        healthy.push_back(std::make_unique<TestSite>());
        healthy.back()->Put("/search", Rows(1, Gb("甲")), 200ms);
        profiles.push_back(TestProfile("ok" + NumberToText(i), Base(*healthy.back())));
    }
    // Returns the previous budget, which is set back right after the run, before any ASSERT can
    // return early. The 2500 ms budget exceeds the 1500 ms deadline, so the slow cut runs past any
    // deadline counted from the start of the search.
    const std::chrono::milliseconds budget = SetRegexRunBudget(2500ms);
    const auto search = Run(profiles, Gb("甲"), {8, 2, 1500ms});
    RunUntil([&] { return ended.allDone; });
    (void)SetRegexRunBudget(budget);

    ASSERT_EQ(ended.outcomes.size(), profiles.size());
    EXPECT_EQ(ended.outcomes[Gb("慢站")].kind, Kind::Failed);
    EXPECT_EQ(OutcomeWords(ended.outcomes[Gb("慢站")]),
              "failed: 作者正则 ran out of time or over its limits");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(OutcomeWords(ended.outcomes["ok" + NumberToText(i)]), "found 1") << i;
}

// With no profiles, the done callback still fires and no site callback runs.
TEST_F(SearchAllSitesTest, NoSitesEndsAtOnce) {
    const auto search = Run({}, Gb("甲"));
    RunUntil([&] { return ended.allDone; });
    EXPECT_TRUE(ended.outcomes.empty());
}

} // namespace
} // namespace veltrane::test
