// One fetch of a 2 MB chapter page from a server on loopback, as the reader makes it: HttpFetch
// with the window's event dispatch (QCoreApplication::processEvents) before every 512-byte read.
// The reference is the curl command line fetching the same URL in the same run. For context the
// run also prints HttpFetch without an event hook and a bare in-process libcurl transfer that
// only counts the bytes: what the dispatching and the fetcher itself cost.

#include "bench_support.h"
#include "loopback/loopback_server.h"
#include "web/codepage.h"
#include "web/http_fetch.h"
#include "web/pending_events.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <curl/curl.h>
#include <functional>
#include <string>
#include <vector>

namespace veltrane::bench {
namespace {

constexpr std::size_t kPageBytes = 2u << 20;
constexpr int kRepetitions = 21;

// Chinese prose in the code page, cut to exactly kPageBytes bytes, as a chapter page.
std::string ChapterPage() {
    const std::string paragraph =
        Gb("<p>　　夜色渐深，山道上只余风声。少年收起长剑，望着远处城头的灯火，心中默念着师父"
           "临别时的嘱托。</p>\r\n");
    std::string page = "<html><head><title>" + Gb("第一章") + "</title></head><body>\r\n";
    while (page.size() < kPageBytes)
        page += paragraph;
    page.resize(kPageBytes);
    return page;
}

double MedianSeconds(const std::function<std::size_t()>& run, std::size_t expectedBytes) {
    std::vector<double> times;
    for (int i = 0; i < kRepetitions; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const std::size_t got = run();
        times.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (got != expectedBytes)
            std::fprintf(stderr, "fetch delivered %zu bytes, expected %zu\n", got, expectedBytes);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

size_t CountBytes(char*, size_t size, size_t count, void* user) {
    *static_cast<std::size_t*>(user) += size * count;
    return size * count;
}

std::size_t BareLibcurlFetch(const std::string& url) {
    std::size_t bytes = 0;
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, CountBytes);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &bytes);
    curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    return bytes;
}

} // namespace
} // namespace veltrane::bench

int main(int argc, char** argv) {
    using namespace veltrane;
    using namespace veltrane::bench;
    QCoreApplication app(argc, argv);
    SetPendingEventsHook([] { QCoreApplication::processEvents(); });

    const std::string page = ChapterPage();
    LoopbackServer server([&page](const HttpRequest&) {
        HttpResponse response;
        response.headers = {{"Content-Type", "text/html"}};
        response.body = page;
        return response;
    });
    const std::string url = server.Url("/book/31415/1000001.html");

    for (int i = 0; i < 3; ++i) // warm both sides up
        (void)HttpFetch(url);
    const double ours = MedianSeconds([&url] { return HttpFetch(url).size(); }, page.size());
    SetPendingEventsHook(nullptr);
    const double quiet = MedianSeconds([&url] { return HttpFetch(url).size(); }, page.size());
    const double bare = MedianSeconds([&url] { return BareLibcurlFetch(url); }, page.size());
    const double reference = MedianCommandSeconds(
        "curl --silent --noproxy '*' --output /dev/null '" + url + "'", kRepetitions);
    std::printf("HttpFetch without event dispatch: %.3f ms\n", quiet * 1e3);
    std::printf("in-process libcurl counting the bytes: %.3f ms\n", bare * 1e3);
    PrintRatio("fetch of a 2 MB page over loopback", ours, reference);
    return 0;
}
