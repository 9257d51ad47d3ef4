// A search of every site at once: 40 loopback sites, each waiting 300 ms before it answers with
// one hit, searched as the reader's "全部书库" searches them (AllSitesSearch: 8 sites at a time,
// each answer cut with its profile as it arrives). Two figures, both from the same start: when
// every site's results are in, and when the first one is. The reference fetches the same 40
// search addresses with libcurl easy transfers on 8 threads, in this process, in the same run;
// the ideal, ⌈40/8⌉ × 300 ms and 300 ms, is printed beside them.

#include "bench_support.h"
#include "loopback/loopback_server.h"
#include "reading/search/all_sites_requests.h"
#include "reading/search/search_request.h"
#include "text/codepage.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace veltrane::bench {
namespace {

constexpr int kSites = 40;
constexpr auto kAnswerWait = std::chrono::milliseconds(300);
constexpr int kRepetitions = 7;

std::string Hit(int site) {
    return "<tr><td class=\"name\">" + Gb("剑歌") + std::to_string(site) +
           "</td><td class=\"author\">" + Gb("南山") + "</td><td class=\"id\">" +
           std::to_string(site + 1) + "</td><td class=\"sub\">1</td></tr>";
}

SiteProfile Profile(int site, const std::string& base) {
    SiteProfile p;
    p.siteName = Gb("书库") + NumberToText(site);
    p.searchUrl = base + "/search";
    p.searchMethod = "GET";
    p.searchParameters = Gb("q=搜索关键字");
    p.authorPattern = "<td class=\"author\">(.*?)</td>";
    p.bookIdPattern = "<td class=\"id\">(\\d+)</td>";
    p.bookSubIdPattern = "<td class=\"sub\">(\\d+)</td>";
    p.bookNamePattern = "<td class=\"name\">(.*?)</td>";
    return p;
}

struct Timing {
    double first = 0;
    double all = 0;
};

Timing Ours(const std::vector<SiteProfile>& profiles) {
    Timing timing;
    int found = 0;
    QEventLoop loop;
    const auto start = Clock::now();
    AllSitesSearch search(
        profiles, Gb("剑歌"),
        [&](int, const SiteSearchOutcome& outcome, const SearchResults&) {
            if (outcome.kind != SiteSearchOutcome::Kind::Found)
                std::fprintf(stderr, "a site answered: %s\n", OutcomeWords(outcome).c_str());
            if (found++ == 0)
                timing.first = SecondsSince(start);
        },
        [&] {
            timing.all = SecondsSince(start);
            loop.quit();
        });
    search.Start();
    loop.exec();
    if (found != kSites)
        std::fprintf(stderr, "%d of %d sites found the book\n", found, kSites);
    return timing;
}

// The same 40 addresses, 8 at a time: each thread takes the next address when it is free.
Timing Reference(const std::vector<std::string>& urls) {
    Timing timing;
    std::atomic<std::size_t> next{0};
    std::once_flag firstDone;
    const auto start = Clock::now();
    std::vector<std::thread> workers;
    for (int w = 0; w < kMaxSitesSearchedAtOnce; ++w)
        workers.emplace_back([&] {
            for (std::size_t i = next++; i < urls.size(); i = next++) {
                if (LibcurlGet(urls[i]).empty())
                    std::fprintf(stderr, "the reference got nothing from %s\n", urls[i].c_str());
                std::call_once(firstDone, [&] { timing.first = SecondsSince(start); });
            }
        });
    for (std::thread& worker : workers)
        worker.join();
    timing.all = SecondsSince(start);
    return timing;
}

} // namespace
} // namespace veltrane::bench

int main(int argc, char** argv) {
    using namespace veltrane;
    using namespace veltrane::bench;
    QCoreApplication app(argc, argv);
    std::vector<std::unique_ptr<LoopbackServer>> servers;
    std::vector<SiteProfile> profiles;
    std::vector<std::string> urls;
    for (int site = 0; site < kSites; ++site) {
        servers.push_back(std::make_unique<LoopbackServer>([site](const HttpRequest&) {
            HttpResponse response;
            response.headers = {{"Content-Type", "text/html"}};
            response.body = Hit(site);
            response.stallBeforeHeaders = kAnswerWait;
            return response;
        }));
        const std::string url = servers.back()->Url("/");
        profiles.push_back(Profile(site, url.substr(0, url.size() - 1)));
        urls.push_back(BuildSearchRequest(profiles.back(), Gb("剑歌")).url);
    }

    std::vector<double> oursAll, oursFirst, referenceAll, referenceFirst;
    for (int i = 0; i < kRepetitions + 1; ++i) { // alternated; the first pair warms up
        const Timing ours = Ours(profiles);
        const Timing reference = Reference(urls);
        if (i == 0)
            continue;
        oursAll.push_back(ours.all);
        oursFirst.push_back(ours.first);
        referenceAll.push_back(reference.all);
        referenceFirst.push_back(reference.first);
    }
    const double waves = (kSites + kMaxSitesSearchedAtOnce - 1) / kMaxSitesSearchedAtOnce;
    const double ideal = waves * std::chrono::duration<double>(kAnswerWait).count();
    std::printf("ideal: every site %.0f ms, the first %.0f ms\n", ideal * 1000,
                std::chrono::duration<double>(kAnswerWait).count() * 1000);
    std::printf("against the ideal: every site %.3f, the first %.3f\n", Median(oursAll) / ideal,
                Median(oursFirst) / std::chrono::duration<double>(kAnswerWait).count());
    PrintTimings("first site's results, 40 sites x 300 ms", oursFirst, referenceFirst);
    PrintTimings("every site's results, 40 sites x 300 ms", oursAll, referenceAll);
    return 0;
}
