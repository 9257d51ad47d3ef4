// Turning a page in the reader's window, on an X display (bench/run starts Xvfb), in a book of
// 20,000 chapters of 20 KB served on loopback: a real Right-arrow key event until the next
// chapter's loadFinished. The reference, alternated with ours turn by turn, fetches the same page
// with libcurl in this process and loads a file with the same content as ours in a bare
// QWebEngineView of the same size and settings. Medians of 30 turns with the book not on the
// shelf, then of 30 with it on the shelf: every turn then rewrites the bookmark, and the
// reference writes its own (one SQLite row, with the same full syncs).

#include "bench_site.h"
#include "bench_support.h"
#include "bench_window.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace veltrane::bench {
namespace {

constexpr int kChapters = 20'000;
constexpr std::size_t kChapterBytes = 20 * 1024;
constexpr int kTurns = 30;
constexpr int kWarmUpTurns = 3;

struct Timings {
    std::vector<double> ours;
    std::vector<double> reference;
};

// Turns from the chapter shown, kWarmUpTurns + kTurns times; nothing when a turn went wrong.
std::optional<Timings> Turn(const BenchSite& site, WindowUnderTest& window, BareReader& bare) {
    Timings timings;
    for (int turn = 0; turn < kWarmUpTurns + kTurns; ++turn) {
        const int next = window.ShownChapter() + 1;
        const double our = window.TurnPageSeconds();
        if (our < 0 || window.ShownChapter() != next) {
            std::fprintf(stderr, "the turn did not show chapter %d\n", next);
            return std::nullopt;
        }
        const double theirs = bare.TurnPageSeconds(site, next, window.ChapterFileBytes());
        if (theirs < 0)
            return std::nullopt;
        if (turn >= kWarmUpTurns) {
            timings.ours.push_back(our);
            timings.reference.push_back(theirs);
        }
    }
    return timings;
}

} // namespace
} // namespace veltrane::bench

int main(int argc, char** argv) {
    using namespace veltrane::bench;
    WindowBenchFrame frame;
    frame.chapters = kChapters;
    frame.chapterBytes = kChapterBytes;
    frame.onDisplay = true;
    return RunWindowBench(
        argc, argv, frame, [](const BenchSite& site, WindowUnderTest& window, BareReader& bare) {
            if (!window.Ready() || window.OpenBookSeconds() < 0 ||
                bare.OpenBookSeconds(site, 0, window.ChapterFileBytes()) < 0)
                return 1;
            const std::optional<Timings> off = Turn(site, window, bare);
            if (!off || !window.ShelveBook() || !bare.KeepBookmark()) {
                std::fprintf(stderr,
                             "the turns off the shelf failed, or the book was not shelved\n");
                return 1;
            }
            const std::optional<Timings> on = Turn(site, window, bare);
            if (!on)
                return 1;
            if (window.BookmarkedChapter() != window.ShownChapter()) {
                std::fprintf(stderr, "the bookmark stands at %d, not at the chapter shown (%d)\n",
                             window.BookmarkedChapter(), window.ShownChapter());
                return 1;
            }
            std::printf("%d turns of %zu KB chapters each way; our slowest %.3f ms off the shelf, "
                        "%.3f ms on it\n",
                        kTurns, kChapterBytes / 1024,
                        *std::max_element(off->ours.begin(), off->ours.end()) * 1e3,
                        *std::max_element(on->ours.begin(), on->ours.end()) * 1e3);
            PrintTimings("turn, book not on the shelf", off->ours, off->reference);
            PrintTimings("turn, book on the shelf (bookmark written)", on->ours, on->reference);
            return 0;
        });
}
