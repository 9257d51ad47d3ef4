// Opening a book of 20,000 chapters in the reader's window, on an X display (bench/run starts
// Xvfb): from OpenSelectedBook until both the chapter list and the page list are filled and
// chapter 0 has loaded in the browser view. The reference does the same reading with bare parts
// in this process, alternated with ours: a libcurl fetch of the chapter list, iconv and PCRE2,
// rows inserted into bare QTreeWidgets, and a bare QWebEngineView of the same size and settings
// loading the same chapter file. The first open of each side is reported apart: it pays for
// starting the browser view's renderer and warming every cache.

#include "bench_site.h"
#include "bench_support.h"
#include "bench_window.h"

#include <cstdio>
#include <vector>

namespace veltrane::bench {
namespace {

constexpr int kChapters = 20'000;
constexpr std::size_t kChapterBytes = 20 * 1024;
constexpr int kRepetitions = 9;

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
            std::vector<double> ours, reference, firstOurs, firstReference;
            for (int i = 0; i < kRepetitions + 1 && window.Ready(); ++i) {
                const double our = window.OpenBookSeconds();
                const double theirs = bare.OpenBookSeconds(site, 0, window.ChapterFileBytes());
                if (our < 0 || theirs < 0) {
                    std::fprintf(stderr, "a book did not open (ours %g, reference %g)\n", our,
                                 theirs);
                    return 1;
                }
                (i == 0 ? firstOurs : ours).push_back(our);
                (i == 0 ? firstReference : reference).push_back(theirs);
            }
            if (ours.size() != kRepetitions)
                return 1;
            std::printf("%d chapters, both lists filled and chapter 0 loaded\n", kChapters);
            // In order: every open in the window adds the pattern's group columns to the page list
            // again, so a later open must not be slower than an earlier one.
            std::printf("ours per open, in order (ms):");
            for (const double t : ours)
                std::printf(" %.0f", t * 1e3);
            std::printf("\n");
            PrintTimings("first open (ours first, then the reference)", firstOurs, firstReference,
                         Row::Context);
            PrintTimings("open of 20,000 chapters", ours, reference);
            return 0;
        });
}
