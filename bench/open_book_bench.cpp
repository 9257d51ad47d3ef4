// Opening a book of 20,000 chapters in the reader's window, offscreen: from OpenSelectedBook until
// both the chapter list and the page list are filled and chapter 0 has loaded in the browser view.
// The reference does the same reading with bare parts in this process, alternated with ours: a
// libcurl fetch of the chapter list, PCRE2 matching, rows inserted into bare QTreeWidgets, and a
// bare QWebEngineView loading the same chapter file.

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
    return RunWindowBench(
        argc, argv, kChapters, kChapterBytes,
        [](const BenchSite& site, WindowUnderTest& window, BareReader& bare) {
            std::vector<double> ours, reference;
            for (int i = 0; i < kRepetitions + 1 && window.Ready(); ++i) { // the first warms up
                const double our = window.OpenBookSeconds();
                const double theirs = bare.OpenBookSeconds(site, 0, window.ChapterFileBytes());
                if (our < 0 || theirs < 0) {
                    std::fprintf(stderr, "a book did not open (ours %g, reference %g)\n", our,
                                 theirs);
                    return 1;
                }
                if (i > 0) {
                    ours.push_back(our);
                    reference.push_back(theirs);
                }
            }
            if (ours.size() != kRepetitions)
                return 1;
            std::printf("%d chapters, both lists filled and chapter 0 loaded\n", kChapters);
            // In order: every open in the window adds the pattern's group columns to the page list
            // again, and each row is set up for every column.
            std::printf("ours per open, in order (ms):");
            for (const double t : ours)
                std::printf(" %.0f", t * 1e3);
            std::printf("\n");
            PrintTimings("20,000 chapters", ours, reference);
            return 0;
        });
}
