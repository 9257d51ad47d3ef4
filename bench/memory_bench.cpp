// Memory of reading: the book of 20,000 chapters opened and 30 pages turned, in the reader's
// window and in the bare reference of open-book doing the same, each in a fresh child process of
// this one (this executable with --child ours|bare), started alternately. The site is served by
// this parent process, so that it counts on neither side. While a child reads, the parent samples
// the proportional set size (Pss of /proc/PID/smaps_rollup) of the child alone and of the child
// with all its descendants (the browser engine's processes, which come and go) added together;
// the peaks of 5 runs of each side are compared.

#include "bench_site.h"
#include "bench_support.h"
#include "bench_window.h"
#include "shell/reader_application.h"

#include <QApplication>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace veltrane::bench {
namespace {

constexpr int kChapters = 20'000;
constexpr std::size_t kChapterBytes = 20 * 1024;
constexpr int kTurns = 30;
constexpr int kRuns = 5;
constexpr int kSampleMs = 50;
constexpr int kChildBudgetMs = 180'000;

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
    BareReader bare(dir, kReaderBrowserSize);
    if (bare.OpenBookSeconds(site, 0, {}) < 0)
        return false;
    for (int k = 1; k <= kTurns; ++k)
        if (bare.TurnPageSeconds(site, k, {}) < 0)
            return false;
    return true;
}

// Reads the book from the site at `base` with the data directory `dir`, says "read" (or "failed")
// and waits, everything still alive, for the parent to take its last sample and end it.
[[noreturn]] void RunChild(char** argv, const std::string& mode, const std::string& dir,
                           const std::string& base) {
    PrepareApplicationAttributes();
    int argc = 1;
    QApplication app(argc, argv);
    const BenchSite site(kChapters, base);
    const bool read = mode == "ours" ? ReadOurs(dir, site) : ReadBare(dir, site);
    std::printf("%s\n", read ? "read" : "failed");
    std::fflush(stdout);
    if (!read)
        _exit(1);
    for (;;)
        pause();
}

double PssMiB(pid_t pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line))
        if (line.starts_with("Pss:"))
            return std::atof(line.c_str() + 4) / 1024.0;
    return 0;
}

void Descendants(pid_t pid, std::vector<pid_t>& into) {
    std::error_code ignored;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ignored)) {
        std::ifstream children(task.path() / "children");
        pid_t child = 0;
        while (children >> child) {
            into.push_back(child);
            Descendants(child, into);
        }
    }
}

struct Peak {
    double own = 0;
    double tree = 0;
    void Sample(pid_t pid) {
        const double self = PssMiB(pid);
        std::vector<pid_t> below;
        Descendants(pid, below);
        double all = self;
        for (const pid_t p : below)
            all += PssMiB(p);
        own = std::max(own, self);
        tree = std::max(tree, all);
    }
};

void EndTree(pid_t pid) {
    std::vector<pid_t> below;
    Descendants(pid, below);
    kill(pid, SIGKILL);
    for (const pid_t p : below)
        kill(p, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Starts one child over a fresh data directory and samples it until it has read the book.
bool MeasureChild(const std::string& self, const std::string& mode, const BenchSite& site,
                  Peak& peak) {
    char pattern[] = "/tmp/veltrane-memory-XXXXXX";
    if (!mkdtemp(pattern))
        return false;
    const std::string dir = pattern;
    site.PrepareDataDirectory(dir);
    int out[2];
    if (pipe(out) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string base = site.Base();
    char* args[] = {const_cast<char*>(self.c_str()), const_cast<char*>("--child"),
                    const_cast<char*>(mode.c_str()), const_cast<char*>(dir.c_str()),
                    const_cast<char*>(base.c_str()), nullptr};
    pid_t pid = 0;
    const bool spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, args, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string said;
    for (int waited = 0; spawned && waited < kChildBudgetMs; waited += kSampleMs) {
        peak.Sample(pid);
        pollfd fd{out[0], POLLIN, 0};
        if (poll(&fd, 1, kSampleMs) <= 0)
            continue;
        char buffer[64];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        said.append(buffer, static_cast<std::size_t>(n));
        if (said.find('\n') != std::string::npos)
            break;
    }
    const bool read = said.starts_with("read");
    if (read)
        peak.Sample(pid);
    if (spawned)
        EndTree(pid);
    close(out[0]);
    std::filesystem::remove_all(dir);
    return read;
}

} // namespace
} // namespace veltrane::bench

int main(int argc, char** argv) {
    using namespace veltrane::bench;
    PrepareOffscreenEnvironment();
    if (argc == 5 && std::string(argv[1]) == "--child")
        RunChild(argv, argv[2], argv[3], argv[4]);
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    const BenchSite site(kChapters, kChapterBytes);
    std::vector<double> oursOwn, oursAll, bareOwn, bareAll;
    for (int i = 0; i < kRuns; ++i) {
        Peak ours, bare;
        if (!MeasureChild(self, "ours", site, ours) || !MeasureChild(self, "bare", site, bare)) {
            std::fprintf(stderr, "a child did not read the book to its end\n");
            return 1;
        }
        std::printf("run %d: ours %.1f / %.1f MiB, reference %.1f / %.1f MiB (own / tree)\n", i + 1,
                    ours.own, ours.tree, bare.own, bare.tree);
        oursOwn.push_back(ours.own);
        oursAll.push_back(ours.tree);
        bareOwn.push_back(bare.own);
        bareAll.push_back(bare.tree);
    }
    std::printf("%d chapters opened, %d pages turned; peak PSS sampled every %d ms, %d runs\n",
                kChapters, kTurns, kSampleMs, kRuns);
    PrintFigures("peak PSS, process tree", oursAll, bareAll, "MiB");
    PrintFigures("peak PSS, own process", oursOwn, bareOwn, "MiB");
    return 0;
}
