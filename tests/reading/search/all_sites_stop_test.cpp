// The search of every site stopped or started again by the reader while one site's answer is
// still being cut by a slow pattern, whose run dispatches the window's events: the search whose
// call is on the stack must outlive that call. Run under AddressSanitizer too, where a search
// freed under its own call is reported at once.

#include "reading_fixture.h"

#include "reading/search/all_sites_search.h"
#include "regex/regex_object.h"
#include "support/run_until.h"

#include <QCoreApplication>

namespace veltrane::test {
namespace {

using namespace std::chrono_literals;

// Every author match reads the rest of the page again: far longer than the budget the test sets.
constexpr char kSlowAuthorPattern[] = "<td class=\"author\">(.*?)</td>(?=[\\s\\S]*ZZZ)";

Text SlowAnswer(int rows) {
    Text page;
    for (int i = 0; i < rows; ++i)
        page += BookRow(Gb("剑歌") + NumberToText(i), Gb("南山"), std::to_string(i + 1), "1");
    return page + "ZZZ";
}

class Progress : public SearchProgressView {
public:
    void ShowSearchProgress(const Text& text, const Text&, bool isRunning) override {
        line = text;
        running = isRunning;
    }
    void HideSearchProgress() override {}
    Text line;
    bool running = false;
};

class AllSitesStopTest : public ReadingTest {
protected:
    AllSitesStopTest() {
        quick.Put("/search", BookRow(Gb("剑歌"), Gb("南山"), "7", "1"));
        slow.Put("/search", SlowAnswer(20'000));
        SiteProfile slowProfile = TestProfile(Gb("慢站"), Base(slow));
        slowProfile.authorPattern = kSlowAuthorPattern;
        AddSite(TestProfile(Gb("快站"), Base(quick)));
        AddSite(slowProfile);
        budgetBefore_ = SetRegexRunBudget(1500ms);
        // As the window does: events run from inside a pattern's run, the reader's action
        // among them the first time.
        SetPendingEventsHook([this] {
            if (action_) {
                auto action = std::exchange(action_, {});
                action();
            }
            QCoreApplication::processEvents();
        });
    }
    ~AllSitesStopTest() override { (void)SetRegexRunBudget(budgetBefore_); }

    static std::string Base(const TestSite& site) {
        const std::string url = site.Url("/");
        return url.substr(0, url.size() - 1);
    }
    // The next event dispatched (the slow answer's cut is the only step that dispatches) runs
    // `action`.
    void WhileTheSlowAnswerIsCut(std::function<void()> action) { action_ = std::move(action); }

    TestSite quick, slow;
    Progress progress;
    AllSitesSearchFlow flow{reader, view, siteStore, progress};

private:
    std::function<void()> action_;
    std::chrono::milliseconds budgetBefore_{};
};

TEST_F(AllSitesStopTest, StopOrANewSearchDuringASlowCutFreesNothingStillInUse) {
    struct Case {
        const char* name;
        bool searchAgain; // Enter pressed again, else 停止 clicked
    };
    const Case cases[] = {{"stop", false}, {"search again", true}};
    for (const Case& c : cases) {
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(std::string(c.name) + " #" + std::to_string(round));
            view.bookName = Gb("剑歌");
            bool acted = false;
            WhileTheSlowAnswerIsCut([&] {
                acted = true;
                if (c.searchAgain)
                    flow.Search();
                else
                    flow.Stop();
            });
            flow.Search();
            RunUntil([&] { return acted && !flow.IsRunning(); });
            ASSERT_TRUE(acted);
            // The stopped search's slow cut returns here, to a search that still exists; a
            // newer one runs to its own end.
            RunUntil([&] { return !flow.IsRunning(); });
            EXPECT_FALSE(progress.running);
            if (c.searchAgain) {
                EXPECT_EQ(progress.line.rfind(Gb("已搜索 2/2 个书库"), 0), 0u)
                    << Gb18030ToUtf8(progress.line);
            }
        }
    }
}

// Two profiles with one name, each for its own server: a book only the second found opens from
// the second's server, catalogue and chapter alike.
TEST_F(ReadingTest, AResultOpensThroughTheProfileThatFoundIt) {
    TestSite first, second;
    first.Put("/search", "<html>no books</html>");
    second.Put("/search", BookRow(Gb("剑歌"), Gb("南山"), "300", "2"));
    const auto base = [](const TestSite& s) {
        const std::string url = s.Url("/");
        return url.substr(0, url.size() - 1);
    };
    AddSite(TestProfile(Gb("同名站"), base(first)));
    AddSite(TestProfile(Gb("同名站"), base(second)));
    Progress progress;
    AllSitesSearchFlow flow(reader, view, siteStore, progress);
    view.bookName = Gb("剑歌");
    flow.Search();
    RunUntil([&] { return !flow.IsRunning(); });
    ASSERT_EQ(flow.Books().size(), 1u);
    view.searchResults.SelectRow(0);
    flow.OpenSelectedBook();

    EXPECT_EQ(second.RequestsFor("/book/2/300/index.html"), 1);
    EXPECT_EQ(second.RequestsFor("/book/2/300/c0.html"), 1);
    EXPECT_EQ(first.Targets(), std::vector<std::string>{"/search"});
}

} // namespace
} // namespace veltrane::test
