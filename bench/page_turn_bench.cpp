// Turning a page in the reader's window, offscreen, in a book of 20,000 chapters of 20 KB served
// on loopback: a real Right-arrow key event until the next chapter's loadFinished. The reference,
// alternated with ours turn by turn, fetches the same page with libcurl in this process and loads
// a file with the same content as ours in a bare QWebEngineView. Medians of 50 turns.

#include "bench_site.h"
#include "bench_support.h"
#include "bench_window.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace veltrane::bench {
namespace {

constexpr int kChapters = 20'000;
constexpr std::size_t kChapterBytes = 20 * 1024;
constexpr int kTurns = 50;
constexpr int kWarmUpTurns = 3;

} // namespace
} // namespace veltrane::bench

int main(int argc, char** argv) {
    using namespace veltrane::bench;
    return RunWindowBench(
        argc, argv, kChapters, kChapterBytes,
        [](const BenchSite& site, WindowUnderTest& window, BareReader& bare) {
            if (!window.Ready() || window.OpenBookSeconds() < 0 ||
                bare.OpenBookSeconds(site, 0, window.ChapterFileBytes()) < 0)
                return 1;
            std::vector<double> ours, reference;
            for (int k = 1; k <= kWarmUpTurns + kTurns; ++k) {
                const double our = window.TurnPageSeconds();
                if (our < 0 || window.ShownChapter() != k) {
                    std::fprintf(stderr, "turn %d did not show chapter %d\n", k, k);
                    return 1;
                }
                const double theirs = bare.TurnPageSeconds(site, k, window.ChapterFileBytes());
                if (theirs < 0)
                    return 1;
                if (k > kWarmUpTurns) {
                    ours.push_back(our);
                    reference.push_back(theirs);
                }
            }
            std::printf("%d turns of %zu KB chapters; our slowest %.3f ms\n", kTurns,
                        kChapterBytes / 1024, *std::max_element(ours.begin(), ours.end()) * 1e3);
            PrintTimings("turn", ours, reference);
            return 0;
        });
}
