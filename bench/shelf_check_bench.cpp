// Checking a shelf of 100 books spread over 5 sites on loopback, each site waiting 200 ms before
// every answer, with no pace of their own: UpdateCheck on the event loop, two requests at once
// per site, every catalogue cut and every outcome stored in a fresh books.db. The reference is the
// ideal for those sites: the books go ten at a time (five sites, two each), so ⌈100 / 10⌉ answers
// one after another, each taking the latency of one answer measured in the same run (the median
// of single libcurl fetches of a catalogue). For context it also prints the request rate one site
// sees when its profile asks for 请求间隔 = 200 ms.

#include "bench_support.h"
#include "loopback/loopback_server.h"
#include "reading/shelf/shelf_update_check.h"
#include "store/shelf_update_store.h"
#include "text/codepage.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <curl/curl.h>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace veltrane::bench {
namespace {

constexpr int kSites = 5;
constexpr int kBooks = 100;
constexpr int kChaptersPerBook = 30;
constexpr std::chrono::milliseconds kAnswerWait{200};
constexpr int kRepetitions = 3;
constexpr int kLatencySamples = 5;
constexpr int kPacedBooks = 20;
constexpr char kPacedInterval[] = "200";

// A site answering every catalogue after its wait, noting when each request came.
class SlowSite {
public:
    SlowSite() : catalogue_(CataloguePage(kChaptersPerBook)) {}

    [[nodiscard]] std::string Base() const {
        std::string url = server_.Url("/");
        url.pop_back();
        return url;
    }
    [[nodiscard]] std::vector<Clock::time_point> TakeArrivals() {
        std::lock_guard lock(mutex_);
        return std::exchange(arrivals_, {});
    }

private:
    HttpResponse Answer(const HttpRequest&) {
        {
            std::lock_guard lock(mutex_);
            arrivals_.push_back(Clock::now());
        }
        std::this_thread::sleep_for(kAnswerWait);
        HttpResponse response;
        response.headers = {{"Content-Type", "text/html"}};
        response.body = catalogue_;
        return response;
    }

    std::string catalogue_;
    std::mutex mutex_;
    std::vector<Clock::time_point> arrivals_;
    LoopbackServer server_{[this](const HttpRequest& request) { return Answer(request); }};
};

SiteProfile ProfileOf(int site, const std::string& base) {
    SiteProfile profile;
    profile.siteName = Gb("基准书库") + std::to_string(site);
    profile.chapterListUrlTemplate = base + Gb("/book/文章序号/");
    profile.chapterUrlPrefixTemplate = base;
    profile.chapterPattern = kCataloguePattern;
    return profile;
}

// One check of `books` into a books.db of its own; the wall time in seconds, or -1 when a book
// could not be checked.
double CheckSeconds(const std::map<Text, SiteProfile>& profiles,
                    const std::vector<ShelvedBook>& books) {
    QTemporaryDir dir;
    ShelfUpdateStore updates;
    if (!dir.isValid() || !updates.Open(dir.filePath("books.db").toStdString()))
        return -1;
    UpdateCheck check(updates, nullptr, [&](const Text& site) -> std::optional<SiteProfile> {
        const auto it = profiles.find(site);
        return it == profiles.end() ? std::nullopt : std::optional(it->second);
    });
    QEventLoop loop;
    int failed = 0;
    QObject::connect(&check, &UpdateCheck::BookChecked, [&](const ShelfCheck& c) {
        failed += c.outcome == CheckOutcome::Checked && c.chapters == kChaptersPerBook ? 0 : 1;
    });
    QObject::connect(&check, &UpdateCheck::Finished, &loop, &QEventLoop::quit);
    const auto start = Clock::now();
    check.Start(books);
    loop.exec();
    const double seconds = SecondsSince(start);
    if (failed > 0) {
        std::fprintf(stderr, "%d of %zu books could not be checked\n", failed, books.size());
        return -1;
    }
    return seconds;
}

std::size_t Discard(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

// The time one answer of a site takes: the median of single fetches of a catalogue over one
// kept-alive connection (the first, which connects, is not counted).
double AnswerSeconds(const std::string& base) {
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Discard);
    const std::string url = base + "/book/1/";
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    std::vector<double> samples;
    for (int k = 0; k <= kLatencySamples; ++k) {
        const auto start = Clock::now();
        if (curl_easy_perform(easy) == CURLE_OK && k > 0)
            samples.push_back(SecondsSince(start));
    }
    curl_easy_cleanup(easy);
    return Median(samples);
}

// Requests per second between the first and the last request one site saw.
double RequestRate(const std::vector<Clock::time_point>& arrivals) {
    if (arrivals.size() < 2)
        return 0;
    const double span = std::chrono::duration<double>(arrivals.back() - arrivals.front()).count();
    return span > 0 ? static_cast<double>(arrivals.size() - 1) / span : 0;
}

} // namespace
} // namespace veltrane::bench

int main(int argc, char** argv) {
    using namespace veltrane;
    using namespace veltrane::bench;
    QCoreApplication app(argc, argv);

    std::vector<std::unique_ptr<SlowSite>> sites;
    std::map<Text, SiteProfile> profiles;
    for (int s = 0; s < kSites; ++s) {
        sites.push_back(std::make_unique<SlowSite>());
        const SiteProfile profile = ProfileOf(s, sites.back()->Base());
        profiles.emplace(profile.siteName, profile);
    }
    std::vector<ShelvedBook> shelf;
    for (int b = 0; b < kBooks; ++b) {
        const Text site = Gb("基准书库") + std::to_string(b % kSites);
        shelf.push_back(
            {site, Gb("书") + std::to_string(b), std::to_string(b), "", kChaptersPerBook - 1});
    }

    const int waves =
        static_cast<int>(std::ceil(static_cast<double>(kBooks) / (kSites * kCheckRequestsPerSite)));
    std::vector<double> times, ideals;
    for (int i = 0; i < kRepetitions; ++i) {
        const double answer = AnswerSeconds(sites.front()->Base());
        ideals.push_back(waves * answer);
        const double seconds = CheckSeconds(profiles, shelf);
        if (seconds < 0)
            return 1;
        times.push_back(seconds);
        std::printf("run %d: one answer %.3f ms, ideal %.3f ms, check %.3f ms\n", i + 1,
                    answer * 1e3, ideals.back() * 1e3, seconds * 1e3);
    }

    // The pace: one site, 请求间隔 = 200 ms, twenty books.
    const Text pacedSite = Gb("基准书库0");
    std::map<Text, SiteProfile> paced = {{pacedSite, profiles.at(pacedSite)}};
    paced.at(pacedSite).requestInterval = kPacedInterval;
    std::vector<ShelvedBook> pacedShelf(shelf.begin(), shelf.end());
    std::erase_if(pacedShelf, [&](const ShelvedBook& b) { return b.siteName != pacedSite; });
    pacedShelf.resize(std::min<std::size_t>(pacedShelf.size(), kPacedBooks));
    (void)sites.front()->TakeArrivals();
    if (CheckSeconds(paced, pacedShelf) < 0)
        return 1;
    const double rate = RequestRate(sites.front()->TakeArrivals());
    std::printf("with 请求间隔 = %s ms: %zu requests at %.3f per second (at most %.3f allowed)\n",
                kPacedInterval, pacedShelf.size(), rate, 1000.0 / std::stod(kPacedInterval));
    PrintFigures("request rate at 请求间隔 200 ms (allowed 5/s)", rate, 5.0, "1/s", Row::Context);

    PrintTimings("update check of 100 books on 5 sites, 200 ms per answer, 2 at once per site",
                 times, ideals);
    return 0;
}
