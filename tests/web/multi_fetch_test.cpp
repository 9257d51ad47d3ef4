// The concurrent fetcher against real HTTP servers on 127.0.0.1, driven by the Qt event loop.

#include "web/multi_fetch.h"

#include "loopback/loopback_server.h"
#include "support/failing_sites.h"
#include "support/run_until.h"
#include "text/codepage.h"
#include "web/http_fetch.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace veltrane {
namespace {

using namespace std::chrono_literals;
using test::RunUntil;

// Counts how many requests the server is answering at the same moment.
class Concurrency {
public:
    void Enter() {
        std::lock_guard lock(mutex_);
        highest_ = std::max(highest_, ++now_);
    }
    void Leave() {
        std::lock_guard lock(mutex_);
        --now_;
    }
    int Highest() const {
        std::lock_guard lock(mutex_);
        return highest_;
    }

private:
    mutable std::mutex mutex_;
    int now_ = 0;
    int highest_ = 0;
};

TEST(MultiFetchTest, RunsAtMostTheLimitAtOnceAndSendsWhatHttpFetchSends) {
    Concurrency concurrency;
    LoopbackServer server([&](const HttpRequest& request) {
        concurrency.Enter();
        std::this_thread::sleep_for(20ms);
        concurrency.Leave();
        HttpResponse response;
        response.body = "page " + request.target;
        return response;
    });
    MultiFetcher fetcher(3);
    std::map<std::string, FetchOutcome> outcomes;
    constexpr int kPages = 24;
    for (int i = 0; i < kPages; ++i) {
        const std::string path = "/p" + std::to_string(i);
        fetcher.Get(server.Url(path), [&, path](const FetchOutcome& o) { outcomes[path] = o; });
    }
    EXPECT_TRUE(outcomes.empty()); // nothing is reported from inside Get
    RunUntil([&] { return outcomes.size() == kPages; });

    ASSERT_EQ(outcomes.size(), static_cast<size_t>(kPages));
    for (const auto& [path, outcome] : outcomes) {
        EXPECT_TRUE(outcome.ok) << path << ": " << outcome.error;
        EXPECT_EQ(outcome.status, 200);
        EXPECT_EQ(outcome.page, "page " + path);
    }
    EXPECT_EQ(concurrency.Highest(), 3);
    EXPECT_EQ(fetcher.Running(), 0);

    // The same request as the reader's own fetch, byte for byte.
    const std::string url = server.Url("/p3");
    (void)HttpFetch(url);
    std::vector<std::string> raws;
    for (const HttpRequest& r : server.Requests())
        if (r.target == "/p3")
            raws.push_back(r.raw);
    ASSERT_EQ(raws.size(), 2u);
    EXPECT_EQ(raws[0], raws[1]);
}

TEST(MultiFetchTest, ReportsEveryKindOfFailureAsOne) {
    LoopbackServer server([](const HttpRequest& request) {
        HttpResponse response;
        response.headers = {{"Content-Type", "text/html; charset=utf-8"}};
        if (request.target == "/missing") {
            response.status = 404;
            response.reason = "Not Found";
            response.body = "no such page";
        } else if (request.target == "/cut") {
            response.body = std::string(5000, 'x');
            response.closeAfterBodyBytes = 100; // the connection drops mid-body
        } else if (request.target == "/moved") {
            response.status = 302;
            response.headers.push_back({"Location", "/utf8"});
        } else if (request.target == "/stalled") {
            response.stallBeforeHeaders = 3s;
        } else {
            response.body = "第一章";
        }
        return response;
    });
    // A port nothing listens on: bound once, then closed.
    std::string refused;
    {
        LoopbackServer gone([](const HttpRequest&) { return HttpResponse(); });
        refused = gone.Url("/x");
    }

    MultiFetcher fetcher(4, 1s);
    std::map<std::string, FetchOutcome> outcomes;
    const std::map<std::string, std::string> urls = {{"missing", server.Url("/missing")},
                                                     {"cut", server.Url("/cut")},
                                                     {"moved", server.Url("/moved")},
                                                     {"stalled", server.Url("/stalled")},
                                                     {"refused", refused},
                                                     {"nohost", "http://:80/x"}};
    for (const auto& [name, url] : urls)
        fetcher.Get(url, [&outcomes, key = name](const FetchOutcome& o) { outcomes[key] = o; });
    EXPECT_TRUE(outcomes.empty());
    RunUntil([&] { return outcomes.size() == urls.size(); });
    ASSERT_EQ(outcomes.size(), urls.size());

    EXPECT_FALSE(outcomes["missing"].ok);
    EXPECT_EQ(outcomes["missing"].status, 404);
    EXPECT_FALSE(outcomes["cut"].ok);
    EXPECT_FALSE(outcomes["stalled"].ok);
    EXPECT_FALSE(outcomes["refused"].ok);
    EXPECT_EQ(outcomes["refused"].status, 0);
    EXPECT_FALSE(outcomes["nohost"].ok);
    for (const char* failed : {"missing", "cut", "stalled", "refused", "nohost"})
        EXPECT_FALSE(outcomes[failed].error.empty()) << failed;
    // Followed to a page that declares UTF-8: converted into the code page.
    EXPECT_TRUE(outcomes["moved"].ok) << outcomes["moved"].error;
    EXPECT_EQ(outcomes["moved"].page, Gb("第一章"));
}

TEST(MultiFetchTest, CancelledRequestsAreNeverReported) {
    std::atomic<int> arrived{0};
    std::atomic<bool> release{false};
    LoopbackServer server([&](const HttpRequest& request) {
        ++arrived;
        for (int i = 0; i < 500 && !release && request.target != "/later"; ++i)
            std::this_thread::sleep_for(10ms);
        return HttpResponse();
    });
    int reported = 0;
    {
        MultiFetcher fetcher(2);
        for (int i = 0; i < 6; ++i)
            fetcher.Get(server.Url("/p"), [&](const FetchOutcome&) { ++reported; });
        RunUntil([&] { return arrived == 2; });
        EXPECT_EQ(fetcher.Running(), 2);
        EXPECT_EQ(fetcher.Waiting(), 4);
        fetcher.Get("http://:80/x", [&](const FetchOutcome&) { ++reported; });
        fetcher.CancelAll();
        release = true;
        EXPECT_EQ(fetcher.Running() + fetcher.Waiting(), 0);
        // A request after the cancel runs as usual, and the cancelled ones stay silent meanwhile.
        bool later = false;
        fetcher.Get(server.Url("/later"), [&](const FetchOutcome& o) { later = o.ok; });
        RunUntil([&] { return later; });
        EXPECT_TRUE(later);
    }
    EXPECT_EQ(reported, 0);
}

// One request cancelled, whether it runs, waits, has failed before going out, or has finished in
// the same batch as the request whose `done` cancels it: it is never reported, its place goes to
// the next one waiting, and the others are reported as usual.
TEST(MultiFetchTest, OneCancelledRequestIsNeverReportedAndGivesUpItsPlace) {
    std::atomic<bool> release{false};
    LoopbackServer server([&](const HttpRequest& request) {
        for (int i = 0; i < 500 && !release && request.target == "/slow"; ++i)
            std::this_thread::sleep_for(10ms);
        HttpResponse response;
        response.body = request.target;
        return response;
    });
    MultiFetcher fetcher(2);
    std::vector<std::string> reported;
    const auto note = [&](const std::string& name) {
        return [&reported, name](const FetchOutcome&) { reported.push_back(name); };
    };
    const auto running = fetcher.Get(server.Url("/slow"), note("running"));
    (void)fetcher.Get(server.Url("/slow"), note("other"));
    const auto waiting = fetcher.Get(server.Url("/w"), note("waiting"));
    (void)fetcher.Get(server.Url("/next"), note("next"));
    const auto failing = fetcher.Get("http://:80/x", note("failing"));
    EXPECT_EQ(fetcher.Running(), 2);
    fetcher.Cancel(waiting);
    fetcher.Cancel(failing);
    fetcher.Cancel(running);
    fetcher.Cancel(running); // twice, or an unknown id, changes nothing
    fetcher.Cancel(12345);
    // The running one's place went to the next one waiting.
    EXPECT_EQ(fetcher.Running(), 2);
    EXPECT_EQ(fetcher.Waiting(), 0);
    RunUntil([&] { return reported == std::vector<std::string>{"next"}; });
    release = true;
    RunUntil([&] { return reported.size() == 2; });
    EXPECT_EQ(reported, (std::vector<std::string>{"next", "other"}));

    // Two that finish together: the first one handed out cancels the second.
    release = false;
    std::vector<MultiFetcher::RequestId> pair;
    int handed = 0;
    for (int i = 0; i < 2; ++i)
        pair.push_back(fetcher.Get(server.Url("/p"), [&](const FetchOutcome&) {
            ++handed;
            fetcher.Cancel(pair[0]);
            fetcher.Cancel(pair[1]);
        }));
    RunUntil([&] { return fetcher.Running() == 0 && handed > 0; });
    QCoreApplication::processEvents();
    EXPECT_EQ(handed, 1);
}

// Each failure before an answer is named by its kind, and the last one is kept for a tool whose
// workflow keeps only whether each page came.
TEST(MultiFetchTest, AFailedRequestSaysWhy) {
    const test::SelfSignedTlsServer tls;
    const test::SilentServer silent;
    const struct {
        std::string url;
        std::string kind;
    } cases[] = {
        {tls.Url(), "certificate not accepted: "},
        {"http://127.0.0.1:" + std::to_string(test::RefusingPort()) + "/", "connection refused: "},
        {"http://nonexistent.invalid/", "name not resolved: "},
        {silent.Base() + "/", "timed out: "},
    };
    MultiFetcher fetcher(4, 1s);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        std::optional<FetchOutcome> outcome;
        fetcher.Get(c.url, [&outcome](const FetchOutcome& o) { outcome = o; });
        RunUntil([&] { return outcome.has_value(); });
        ASSERT_TRUE(outcome);
        EXPECT_FALSE(outcome->ok);
        EXPECT_EQ(outcome->error.substr(0, c.kind.size()), c.kind) << outcome->error;
        const std::optional<FailedFetch> last = LastFailedFetch();
        ASSERT_TRUE(last);
        EXPECT_EQ(last->url, c.url);
        EXPECT_EQ(last->error, outcome->error);
    }
}

// A site's pace holds over the fetcher's own limit: one request at a time, each started the
// interval after the one before.
TEST(MultiFetchTest, TheSitePaceSpacesAndLimitsTheRequests) {
    Concurrency concurrency;
    std::mutex mutex;
    std::vector<std::chrono::steady_clock::time_point> arrivals;
    LoopbackServer server([&](const HttpRequest&) {
        {
            std::lock_guard lock(mutex);
            arrivals.push_back(std::chrono::steady_clock::now());
        }
        concurrency.Enter();
        std::this_thread::sleep_for(10ms);
        concurrency.Leave();
        HttpResponse response;
        response.body = "ok";
        return response;
    });
    MultiFetcher fetcher(3);
    fetcher.SetSitePace({150ms, 1});
    int done = 0;
    for (int i = 0; i < 5; ++i)
        fetcher.Get(server.Url("/p" + std::to_string(i)), [&](const FetchOutcome& o) {
            EXPECT_TRUE(o.ok) << o.error;
            ++done;
        });
    RunUntil([&] { return done == 5; });
    ASSERT_EQ(done, 5);
    EXPECT_EQ(concurrency.Highest(), 1);
    std::lock_guard lock(mutex);
    ASSERT_EQ(arrivals.size(), 5u);
    // The span, not each gap: a busy machine may hold one request back on its way to the server,
    // which shortens the gap after it without the pace having been broken.
    EXPECT_GE(arrivals.back() - arrivals.front(), 4 * 140ms);
}

// A profile's 最大并发 of 600000: thirty requests to one slow site, never more than the ceiling at
// once.
TEST(MultiFetchTest, NoSiteIsAskedMoreThanTheCeilingAtOnce) {
    Concurrency concurrency;
    LoopbackServer server([&](const HttpRequest&) {
        concurrency.Enter();
        std::this_thread::sleep_for(300ms);
        concurrency.Leave();
        HttpResponse response;
        response.body = "ok";
        return response;
    });
    MultiFetcher fetcher(2);
    fetcher.SetSitePace({0ms, 600000});
    int done = 0;
    for (int i = 0; i < 30; ++i)
        fetcher.Get(server.Url("/p" + std::to_string(i)), [&](const FetchOutcome&) { ++done; });
    RunUntil([&] { return done == 30; });
    ASSERT_EQ(done, 30);
    EXPECT_LE(concurrency.Highest(), kMaxConcurrentRequestsPerSite);
    EXPECT_GT(concurrency.Highest(), 2); // the site's own limit above the fetcher's still counts
}

// A tool's search goes out through the plain fetch and the catalogue after it through the
// concurrent one: the site's one pace spaces them as it spaces two concurrent requests.
TEST(MultiFetchTest, ThePaceCountsFromAPlainFetchToTheSameSite) {
    std::mutex mutex;
    std::vector<std::chrono::steady_clock::time_point> arrivals;
    LoopbackServer server([&](const HttpRequest&) {
        std::lock_guard lock(mutex);
        arrivals.push_back(std::chrono::steady_clock::now());
        HttpResponse response;
        response.body = "ok";
        return response;
    });
    EXPECT_EQ(HttpFetch(server.Url("/search")), "ok");
    MultiFetcher fetcher(2);
    fetcher.SetSitePace({200ms, 0});
    bool done = false;
    fetcher.Get(server.Url("/catalogue"), [&](const FetchOutcome&) { done = true; });
    RunUntil([&] { return done; });
    std::lock_guard lock(mutex);
    ASSERT_EQ(arrivals.size(), 2u);
    EXPECT_GE(arrivals[1] - arrivals[0], 190ms);
}

// A site that answers every ask with "come back later": the waits of one request add up to its
// budget at most, retries included, and the request then fails saying why. A date centuries ahead
// is a long wait too, not one long past.
TEST(MultiFetchTest, RetryAfterWaitsOfOneRequestStayWithinItsBudget) {
    struct Case {
        const char* retryAfter;
        const char* error;
    };
    const Case cases[] = {
        {"1", "HTTP status 503 (Retry-After 1 s, no wait left of this request's 1 s)"},
        {"Fri, 31 Dec 9999 23:59:59 GMT",
         "HTTP status 503 (Retry-After \"Fri, 31 Dec 9999 23:59:59 GMT\" capped at 300 s, no "
         "wait left of this request's 1 s)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.retryAfter);
        std::mutex mutex;
        int asked = 0;
        LoopbackServer server([&](const HttpRequest&) {
            std::lock_guard lock(mutex);
            ++asked;
            HttpResponse response;
            response.status = 503;
            response.headers = {{"Retry-After", c.retryAfter}};
            return response;
        });
        MultiFetcher fetcher(2);
        fetcher.SetRetryAfterBudget(1s);
        std::optional<FetchOutcome> outcome;
        fetcher.Get(server.Url("/busy"), [&](const FetchOutcome& o) { outcome = o; });
        RunUntil([&] { return outcome.has_value(); });
        ASSERT_TRUE(outcome);
        EXPECT_FALSE(outcome->ok);
        EXPECT_EQ(outcome->error, c.error);
        std::lock_guard lock(mutex);
        EXPECT_EQ(asked, 2); // asked, waited its second, asked again: no third time
    }
}

// 429 and 503 with a Retry-After: the host is left alone as long as it asks, then asked again,
// a bounded number of times; without a usable Retry-After the answer is the outcome.
TEST(MultiFetchTest, ARetryAfterPausesTheSiteAndAsksAgain) {
    std::mutex mutex;
    std::map<std::string, std::vector<std::chrono::steady_clock::time_point>> arrivals;
    LoopbackServer server([&](const HttpRequest& request) {
        std::size_t count = 0;
        {
            std::lock_guard lock(mutex);
            arrivals[request.target].push_back(std::chrono::steady_clock::now());
            count = arrivals[request.target].size();
        }
        HttpResponse response;
        if (request.target == "/busy-once" && count == 1) {
            response.status = 429;
            response.headers = {{"Retry-After", "1"}};
        } else if (request.target == "/always-busy") {
            response.status = 429;
            response.headers = {{"Retry-After", "1"}};
        } else if (request.target == "/garbage") {
            response.status = 503;
            response.headers = {{"Retry-After", "soon"}};
        }
        response.body = request.target;
        return response;
    });
    MultiFetcher fetcher(2);
    std::map<std::string, FetchOutcome> outcomes;
    for (const std::string path : {"/busy-once", "/always-busy", "/garbage"})
        fetcher.Get(server.Url(path), [&, path](const FetchOutcome& o) { outcomes[path] = o; });
    RunUntil([&] { return outcomes.size() == 3; });
    ASSERT_EQ(outcomes.size(), 3u);

    EXPECT_TRUE(outcomes["/busy-once"].ok) << outcomes["/busy-once"].error;
    EXPECT_EQ(outcomes["/busy-once"].page, "/busy-once");
    EXPECT_FALSE(outcomes["/always-busy"].ok);
    EXPECT_EQ(outcomes["/always-busy"].error, "HTTP status 429 (Retry-After 1 s)");
    EXPECT_FALSE(outcomes["/garbage"].ok);
    EXPECT_EQ(outcomes["/garbage"].error, "HTTP status 503 (Retry-After ignored: \"soon\")");

    std::lock_guard lock(mutex);
    ASSERT_EQ(arrivals["/busy-once"].size(), 2u);
    EXPECT_GE(arrivals["/busy-once"][1] - arrivals["/busy-once"][0], 900ms);
    EXPECT_EQ(arrivals["/always-busy"].size(), static_cast<std::size_t>(1 + kRetryAfterRetries));
    EXPECT_EQ(arrivals["/garbage"].size(), 1u);
}

} // namespace
} // namespace veltrane
