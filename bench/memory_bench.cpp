// Peak memory of reading: the book of 20,000 chapters opened and 50 pages turned, in the reader's
// window and in the bare reference of open-book doing the same, each in a fresh child process of
// this one (this executable with --child ours|bare), started alternately. Each child reports its
// own peak resident set, and the peak of itself and the browser engine's processes added together
// (sampled, since renderer processes are replaced as pages load).

#include "bench_site.h"
#include "bench_support.h"
#include "bench_window.h"
#include "shell/reader_application.h"

#include <QApplication>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace veltrane::bench {
namespace {

constexpr int kChapters = 20'000;
constexpr std::size_t kChapterBytes = 20 * 1024;
constexpr int kTurns = 50;
constexpr int kRepetitions = 3;

bool ReadOurs(const std::string& dir, const BenchSite& site) {
    ConfigureApplication();
    WindowUnderTest window(dir, site);
    if (!window.Ready() || window.OpenBookSeconds() < 0)
        return false;
    for (int k = 1; k <= kTurns; ++k)
        if (window.TurnPageSeconds() < 0)
            return false;
    return window.ShownChapter() == kTurns;
}

bool ReadBare(const std::string& dir, const BenchSite& site) {
    BareReader bare(dir);
    if (bare.OpenBookSeconds(site, 0, {}) < 0)
        return false;
    for (int k = 1; k <= kTurns; ++k)
        if (bare.TurnPageSeconds(site, k, {}) < 0)
            return false;
    return true;
}

// Prints "own=<MiB> all=<MiB>" and ends at once: tearing down the browser engine is not measured.
[[noreturn]] void RunChild(int argc, char** argv, const std::string& mode) {
    PrepareApplicationAttributes();
    QApplication app(argc, argv);
    char pattern[] = "/tmp/veltrane-memory-XXXXXX";
    const std::string dir = mkdtemp(pattern) ? pattern : "";
    bool read = false;
    PeakMemoryWatch watch;
    {
        const BenchSite site(kChapters, kChapterBytes);
        site.PrepareDataDirectory(dir);
        read = mode == "ours" ? ReadOurs(dir, site) : ReadBare(dir, site);
    }
    const PeakMemory peak = watch.Peak();
    std::filesystem::remove_all(dir);
    if (read)
        std::printf("own=%.1f all=%.1f\n", peak.ownMiB, peak.withChildrenMiB);
    std::fflush(stdout);
    _exit(read ? 0 : 1);
}

bool MeasureChild(const std::string& self, const std::string& mode, PeakMemory& peak) {
    FILE* child = popen(("'" + self + "' --child " + mode + " 2>/dev/null").c_str(), "r");
    if (!child)
        return false;
    bool reported = false;
    char line[256];
    while (std::fgets(line, sizeof line, child))
        reported |= std::sscanf(line, "own=%lf all=%lf", &peak.ownMiB, &peak.withChildrenMiB) == 2;
    return pclose(child) == 0 && reported;
}

} // namespace
} // namespace veltrane::bench

int main(int argc, char** argv) {
    using namespace veltrane::bench;
    PrepareOffscreenEnvironment();
    if (argc >= 3 && std::string(argv[1]) == "--child")
        RunChild(1, argv, argv[2]);
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    std::vector<double> oursOwn, oursAll, bareOwn, bareAll;
    for (int i = 0; i < kRepetitions; ++i) {
        PeakMemory ours, bare;
        if (!MeasureChild(self, "ours", ours) || !MeasureChild(self, "bare", bare)) {
            std::fprintf(stderr, "a child did not read the book to its end\n");
            return 1;
        }
        std::printf("run %d: ours %.1f / %.1f MiB, reference %.1f / %.1f MiB (main / all)\n", i + 1,
                    ours.ownMiB, ours.withChildrenMiB, bare.ownMiB, bare.withChildrenMiB);
        oursOwn.push_back(ours.ownMiB);
        oursAll.push_back(ours.withChildrenMiB);
        bareOwn.push_back(bare.ownMiB);
        bareAll.push_back(bare.withChildrenMiB);
    }
    std::printf("%d chapters opened, %d pages turned; medians of %d runs\n", kChapters, kTurns,
                kRepetitions);
    std::printf("peak RSS, main process: ours %.1f MiB, reference %.1f MiB\n", Median(oursOwn),
                Median(bareOwn));
    PrintFigures("peak RSS, with the WebEngine processes", Median(oursAll), Median(bareAll), "MiB");
    return 0;
}
