// Turning pages of a book on a remote site: the loopback site waits 300 ms before each answer,
// the chapters are of 20 KB, and the reader's window runs on an X display (bench/run starts Xvfb)
// or offscreen. The reader stays 1 s on each chapter, then presses Right. Ours: the Right-arrow key
// event until the next chapter's loadFinished. Reference: the same chapter's page, written to a
// file of its own, loaded in the same window's browser view at the end of that second. Medians of
// 30 turns, first with reading ahead off (each turn waits for the site), then with the default.

#include "bench_site.h"
#include "bench_support.h"
#include "bench_window.h"
#include "reading/book/read_ahead.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace veltrane::bench {
namespace {

using namespace std::chrono_literals;

constexpr int kChapters = 200;
constexpr std::size_t kChapterBytes = 20 * 1024;
constexpr auto kAnswerDelay = 300ms;
constexpr auto kStay = 1000ms;
constexpr int kTurns = 30;
// The first turn after a change of the setting is still fetched: it is not counted.
constexpr int kWarmUpTurns = 2;

struct Timings {
    std::vector<double> ours;
    std::vector<double> reference;
};

// Turns from the chapter shown, kWarmUpTurns + kTurns times; nothing when a turn went wrong.
std::optional<Timings> Turn(WindowUnderTest& window) {
    Timings timings;
    for (int turn = 0; turn < kWarmUpTurns + kTurns; ++turn) {
        const int next = window.ShownChapter() + 1;
        const double ours = window.TurnPageSeconds();
        if (ours < 0 || window.ShownChapter() != next) {
            std::fprintf(stderr, "the turn did not show chapter %d\n", next);
            return std::nullopt;
        }
        window.Stay(kStay);
        const double reference = window.ShowFileSeconds(window.ChapterFileBytes());
        if (reference < 0)
            return std::nullopt;
        if (turn >= kWarmUpTurns) {
            timings.ours.push_back(ours);
            timings.reference.push_back(reference);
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
    frame.answerDelay = kAnswerDelay;
    frame.onDisplay = true;
    return RunWindowBench(
        argc, argv, frame, [](const BenchSite&, WindowUnderTest& window, BareReader&) {
            std::printf("load average before: %s\n", LoadAverage().c_str());
            window.SetReadAheadChapters(0);
            if (!window.Ready() || window.OpenBookSeconds() < 0)
                return 1;
            const std::optional<Timings> off = Turn(window);
            window.SetReadAheadChapters(veltrane::kDefaultReadAheadChapters);
            const std::optional<Timings> on = off ? Turn(window) : std::nullopt;
            if (!on)
                return 1;
            std::printf(
                "%d turns of %zu KB chapters, %lld ms per answer, %lld ms on each chapter\n",
                kTurns, kChapterBytes / 1024, static_cast<long long>(kAnswerDelay.count()),
                static_cast<long long>(kStay.count()));
            std::printf("load average after: %s\n", LoadAverage().c_str());
            // Each turn waits for the site's answer: context for the turn with reading ahead.
            PrintTimings("turn, reading ahead off", off->ours, off->reference, Row::Context);
            PrintTimings("turn, reading ahead " +
                             std::to_string(veltrane::kDefaultReadAheadChapters) + " chapters",
                         on->ours, on->reference);
            return 0;
        });
}
