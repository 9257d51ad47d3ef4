// Downloading a 1,000-chapter book from a site on loopback that waits 20 ms before each answer,
// as the window does it: BookDownload on the event loop, kMaxRequestsPerSite requests at once,
// every chapter cut and stored in a fresh books.db. The reference is the ideal for that site:
// 1,000 answers of 20 ms each, four at a time. For context the run also prints the same pages
// fetched by four threads of bare libcurl into memory, nothing cut or stored.

#include "bench_support.h"
#include "loopback/loopback_server.h"
#include "reading/book_download.h"
#include "store/book_store.h"
#include "text/codepage.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace veltrane::bench {
namespace {

constexpr int kChapters = 1000;
constexpr std::chrono::milliseconds kAnswerWait{20};
constexpr int kRepetitions = 3;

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
double DownloadSeconds(const SiteProfile& profile) {
    QTemporaryDir dir;
    BookStore store;
    if (!dir.isValid() || !store.Open(dir.filePath("books.db").toStdString()))
        return -1;
    BookDownload download(store, {profile, "31415", "", Gb("基准之书"), Gb("某人")});
    QEventLoop loop;
    DownloadEnd end = DownloadEnd::Cancelled;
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
    QCoreApplication app(argc, argv);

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

    std::vector<double> times;
    for (int i = 0; i < kRepetitions; ++i) {
        const double seconds = DownloadSeconds(profile);
        if (seconds < 0)
            return 1;
        times.push_back(seconds);
    }
    std::printf("the same pages by %d threads of bare libcurl: %.3f ms\n", kMaxRequestsPerSite,
                BareLibcurlSeconds(base) * 1e3);
    std::sort(times.begin(), times.end());
    const double ideal =
        kChapters * std::chrono::duration<double>(kAnswerWait).count() / kMaxRequestsPerSite;
    PrintRatio("download of 1,000 chapters, 20 ms per answer, 4 at once", times[times.size() / 2],
               ideal);
    return 0;
}
