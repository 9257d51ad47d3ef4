// One fetch of a 2 MB chapter page from a server on loopback, as the window makes it: the
// reader's main window is alive (its start page loaded, a timer repainting it 60 times a second)
// and HttpFetch dispatches its events through the window's own hook while it waits and reads.
// The reference is a libcurl easy transfer of the same URL into memory, in this process, in the
// same run, with the same window alive. For context the run also prints HttpFetch without any
// hook.

#include "bench_support.h"
#include "bench_window.h"
#include "loopback/loopback_server.h"
#include "reading/site/site_profile.h"
#include "shell/main_window.h"
#include "shell/reader_application.h"
#include "shell/window_event_dispatch.h"
#include "store/database_files.h"
#include "text/codepage.h"
#include "web/http_fetch.h"
#include "web/pending_events.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace veltrane::bench {
namespace {

constexpr std::size_t kPageBytes = 2u << 20;
constexpr int kRepetitions = 31;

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

double TimeFetch(const std::function<std::size_t()>& fetch, std::size_t expectedBytes) {
    const auto start = Clock::now();
    const std::size_t got = fetch();
    const double seconds = SecondsSince(start);
    if (got != expectedBytes)
        std::fprintf(stderr, "fetch delivered %zu bytes, expected %zu\n", got, expectedBytes);
    return seconds;
}

} // namespace
} // namespace veltrane::bench

int main(int argc, char** argv) {
    using namespace veltrane;
    using namespace veltrane::bench;
    PrepareOffscreenEnvironment();
    PrepareApplicationAttributes();
    QApplication app(argc, argv);
    ConfigureApplication();
    char pattern[] = "/tmp/veltrane-fetch-bench-XXXXXX";
    const std::string dir = mkdtemp(pattern) ? pattern : "";
    if (dir.empty() || !EnsureSiteDatabase(dir + "/sk.mdb") ||
        !EnsureReaderDatabase(dir + "/db1.mdb"))
        return 1;
    std::optional<MainWindow> window(std::in_place, dir);
    window->show();
    while (!window->IsStartPageLoaded())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QTimer repaint;
    QObject::connect(&repaint, &QTimer::timeout, &*window, [&] { window->update(); });
    repaint.start(1000 / 60);

    const std::string page = ChapterPage();
    LoopbackServer server([&page](const HttpRequest&) {
        HttpResponse response;
        response.headers = {{"Content-Type", "text/html"}};
        response.body = page;
        return response;
    });
    const std::string url = server.Url("/book/31415/1000001.html");
    const auto ours = [&url] { return HttpFetch(url).size(); };
    const auto reference = [&url] { return LibcurlGet(url).size(); };

    std::vector<double> oursTimes, quietTimes, referenceTimes;
    for (int i = 0; i < kRepetitions + 2; ++i) { // alternated; the first two warm up
        InstallWindowEventDispatch();
        const double withHook = TimeFetch(ours, page.size());
        SetPendingEventsHook(nullptr);
        const double withoutHook = TimeFetch(ours, page.size());
        const double bare = TimeFetch(reference, page.size());
        if (i < 2)
            continue;
        oursTimes.push_back(withHook);
        quietTimes.push_back(withoutHook);
        referenceTimes.push_back(bare);
    }
    PrintTimings("HttpFetch without an event hook", quietTimes, referenceTimes, Row::Context);
    PrintTimings("2 MB page, window alive", oursTimes, referenceTimes);
    repaint.stop();
    window.reset();
    std::filesystem::remove_all(dir);
    return 0;
}
