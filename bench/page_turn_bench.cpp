// Turning a page in the reader's window, offscreen, in a book of 20,000 chapters of 20 KB served
// on loopback: a real Right-arrow key event until the next chapter's loadFinished. The reference,
// alternated with ours turn by turn, fetches the same page with libcurl in this process and loads
// a file with the same content as ours in a bare QWebEngineView. Medians of 50 turns.

#include "bench_site.h"
#include "bench_support.h"
#include "bench_window.h"
#include "shell/reader_application.h"

#include <QApplication>

#include <cstdio>
#include <filesystem>

namespace veltrane::bench {
namespace {

constexpr int kChapters = 20'000;
constexpr std::size_t kChapterBytes = 20 * 1024;
constexpr int kTurns = 50;
constexpr int kWarmUpTurns = 3;

} // namespace
} // namespace veltrane::bench

int main(int argc, char** argv) {
    using namespace veltrane;
    using namespace veltrane::bench;
    PrepareOffscreenEnvironment();
    PrepareApplicationAttributes();
    QApplication app(argc, argv);
    ConfigureApplication();
    char pattern[] = "/tmp/veltrane-page-turn-XXXXXX";
    const std::string dir = mkdtemp(pattern) ? pattern : "";
    if (dir.empty())
        return 1;

    int status = 1;
    {
        const BenchSite site(kChapters, kChapterBytes);
        site.PrepareDataDirectory(dir);
        WindowUnderTest window(dir, site);
        BareReader bare(dir);
        std::vector<double> ours, reference;
        if (window.Ready() && window.OpenBookSeconds() >= 0 &&
            bare.OpenBookSeconds(site, 0, window.ChapterFileBytes()) >= 0) {
            for (int k = 1; k <= kWarmUpTurns + kTurns; ++k) {
                const double our = window.TurnPageSeconds();
                if (our < 0 || window.ShownChapter() != k) {
                    std::fprintf(stderr, "turn %d did not show chapter %d\n", k, k);
                    break;
                }
                const double theirs = bare.TurnPageSeconds(site, k, window.ChapterFileBytes());
                if (theirs < 0)
                    break;
                if (k > kWarmUpTurns) {
                    ours.push_back(our);
                    reference.push_back(theirs);
                }
            }
        }
        if (ours.size() == kTurns) {
            std::printf("%d turns of %zu KB chapters; our slowest %.3f ms\n", kTurns,
                        kChapterBytes / 1024, *std::max_element(ours.begin(), ours.end()) * 1e3);
            PrintTimings("turn", ours, reference);
            status = 0;
        }
    }
    std::filesystem::remove_all(dir);
    return status;
}
