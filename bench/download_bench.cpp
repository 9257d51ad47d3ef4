// Downloading a 1,000-chapter book from a site on loopback that waits 20 ms before each answer,
// as the window does it: BookDownload on the event loop, kMaxRequestsPerSite requests at once,
// every chapter cut and stored in a fresh books.db, and every step of progress shown in the
// window's download strip (offscreen). The reference is the ideal for that site: the catalogue,
// then 1,000 chapters four at a time, each answer taking the latency of one answer measured in
// the same run (the median of single libcurl fetches of a chapter page over a kept-alive
// connection): (1 + 1,000 / 4) x that
// latency. For context the run also prints the same pages fetched by four threads of bare
// libcurl into memory, nothing cut or stored. A second measure sets the profile's 请求间隔 to 50
// ms: its ideal is one request every 50 ms, 1,000 x 50 ms.

#include "bench_support.h"
#include "bench_window.h"
#include "loopback/loopback_server.h"
#include "reading/shelf/book_download.h"
#include "shell/shelf/download_strip.h"
#include "store/book_store.h"
#include "text/codepage.h"

#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <curl/curl.h>
#include <thread>
#include <vector>

namespace veltrane::bench {
namespace {

constexpr int kChapters = 1000;
constexpr std::chrono::milliseconds kAnswerWait{20};
constexpr int kRepetitions = 3;
constexpr int kLatencySamples = 21;
constexpr std::chrono::milliseconds kPacedInterval{50};

// A chapter page of a few kilobytes of Chinese prose in the code page.
std::string ChapterPage(const std::string& target) {
    std::string utf8 = "<html><head><title>章节</title></head><body><h1>" + target +
                       "</h1>\r\n<div id=\"content\">";
    for (int i = 0; i < 40; ++i)
        utf8 += "　　夜色渐深，山道上只余风声。少年收起长剑，望着远处城头的灯火。<br>\r\n";
    return Utf8ToGb18030(utf8 + "</div></body></html>\r\n");
}

SiteProfile BenchProfile(const std::string& base) {
    SiteProfile profile;
    profile.siteName = Gb("基准书库");
    profile.chapterListUrlTemplate = base + "/book/31415/";
    profile.chapterUrlPrefixTemplate = base;
    profile.chapterPattern = kCataloguePattern;
    profile.titleOpening = "<h1>";
    profile.titleClosing = "</h1>";
    profile.bodyOpening = "<div id=\"content\">";
    profile.bodyClosing = "</div>";
    return profile;
}

// One whole download into a books.db of its own; the wall time in seconds, or -1 when it did not
// store every chapter.
double DownloadSeconds(const SiteProfile& profile, DownloadStrip& strip) {
    QTemporaryDir dir;
    BookStore store;
    if (!dir.isValid() || !store.Open(dir.filePath("books.db").toStdString()))
        return -1;
    BookDownload download(store, {profile, "31415", "", Gb("基准之书"), Gb("某人")});
    QEventLoop loop;
    DownloadEnd end = DownloadEnd::Cancelled;
    strip.ShowProgress(download.Book().bookName, 0, 0);
    strip.show();
    QObject::connect(&download, &BookDownload::Progressed, &strip, [&](int stored, int total) {
        strip.ShowProgress(download.Book().bookName, stored, total, download.Doubts());
    });
    QObject::connect(&download, &BookDownload::Finished, [&](DownloadEnd finished) {
        end = finished;
        loop.quit();
    });
    const auto start = std::chrono::steady_clock::now();
    download.Start();
    loop.exec();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (end != DownloadEnd::Complete || download.Stored() != kChapters) {
        std::fprintf(stderr, "the download stored %d of %d chapters\n", download.Stored(),
                     kChapters);
        return -1;
    }
    return seconds;
}

std::size_t Discard(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

// The time one answer of the site takes: the median of single fetches of chapter pages over one
// kept-alive connection, as a download makes them (the first, which connects, is not counted).
double AnswerSeconds(const std::string& base) {
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Discard);
    std::vector<double> samples;
    for (int k = 0; k <= kLatencySamples; ++k) {
        const std::string url = base + "/book/31415/" + std::to_string(1'000'001 + k) + ".html";
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        const auto start = Clock::now();
        const bool ok = curl_easy_perform(easy) == CURLE_OK;
        if (ok && k > 0)
            samples.push_back(SecondsSince(start));
    }
    curl_easy_cleanup(easy);
    return Median(samples);
}

// The catalogue and every chapter page, four at a time, each thread taking the next page.
double BareLibcurlSeconds(const std::string& base) {
    std::atomic<int> next{0};
    const auto start = Clock::now();
    (void)LibcurlGet(base + "/book/31415/");
    std::vector<std::thread> threads;
    for (int t = 0; t < kMaxRequestsPerSite; ++t)
        threads.emplace_back([&] {
            for (int k = next++; k < kChapters; k = next++)
                (void)LibcurlGet(base + "/book/31415/" + std::to_string(1'000'001 + k) + ".html");
        });
    for (std::thread& thread : threads)
        thread.join();
    return SecondsSince(start);
}

} // namespace
} // namespace veltrane::bench

int main(int argc, char** argv) {
    using namespace veltrane;
    using namespace veltrane::bench;
    PrepareOffscreenEnvironment();
    QApplication app(argc, argv);
    QWidget window;
    window.resize(595, 505);
    DownloadStrip strip(&window);
    window.show();

    const std::string catalogue = CataloguePage(kChapters);
    LoopbackServer server([&catalogue](const HttpRequest& request) {
        std::this_thread::sleep_for(kAnswerWait); // the site's own pace
        HttpResponse response;
        response.headers = {{"Content-Type", "text/html"}};
        response.body = request.target == "/book/31415/" ? catalogue : ChapterPage(request.target);
        return response;
    });
    std::string base = server.Url("/");
    base.pop_back();
    const SiteProfile profile = BenchProfile(base);

    std::vector<double> times, ideals;
    for (int i = 0; i < kRepetitions; ++i) { // the latency taken right before each download
        const double answer = AnswerSeconds(base);
        ideals.push_back((1.0 + static_cast<double>(kChapters) / kMaxRequestsPerSite) * answer);
        const double seconds = DownloadSeconds(profile, strip);
        if (seconds < 0)
            return 1;
        times.push_back(seconds);
        std::printf("run %d: one answer %.3f ms, ideal %.3f ms, download %.3f ms\n", i + 1,
                    answer * 1e3, ideals.back() * 1e3, seconds * 1e3);
    }
    std::printf("the same pages by %d threads of bare libcurl: %.3f ms\n", kMaxRequestsPerSite,
                BareLibcurlSeconds(base) * 1e3);

    // The same download at the site's pace: one request started every 50 ms at most.
    SiteProfile paced = profile;
    paced.requestInterval = std::to_string(kPacedInterval.count());
    const double pacedSeconds = DownloadSeconds(paced, strip);
    if (pacedSeconds < 0)
        return 1;
    const double pacedIdeal = kChapters * std::chrono::duration<double>(kPacedInterval).count();
    std::printf("at 请求间隔 = %lld ms: ideal %.3f ms, download %.3f ms\n",
                static_cast<long long>(kPacedInterval.count()), pacedIdeal * 1e3,
                pacedSeconds * 1e3);
    PrintRatio("download of 1,000 chapters at 请求间隔 50 ms", pacedSeconds, pacedIdeal);

    PrintTimings("download of 1,000 chapters, 20 ms per answer, 4 at once", times, ideals);
    return 0;
}
