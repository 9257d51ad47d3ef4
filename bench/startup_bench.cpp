// Start-up of the reader: from the moment the shipped veltrane-reader binary is spawned until its
// window is shown with the start page loaded, under the offscreen platform. The reference, timed
// in the same run and alternated with it, is a separate minimal program linked only against Qt
// WebEngine Widgets that shows the same page in a window of the same size. One probe, preloaded
// into both programs, reports the moment and ends the program at once, so that tearing down the
// browser engine is not counted (see startup_probe.cpp).

#include "bench_support.h"
#include "reading/shelf/shelf_store.h"
#include "reading/site/site_profile.h"
#include "shell/main_window.h"
#include "store/database_files.h"
#include "store/record_set_store.h"
#include "text/codepage.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace veltrane::bench {
namespace {

constexpr int kRepetitions = 11;

long long NowNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A data directory as a reader in use has it: a few sites and a few books on the shelf.
void PrepareDataDir(const std::string& dir) {
    std::filesystem::create_directories(dir);
    EnsureSiteDatabase(dir + "/sk.mdb");
    RecordSetStore sites;
    sites.Connect(dir + "/sk.mdb");
    sites.OpenTable(Gb("书库信息"));
    for (int i = 0; i < 5; ++i) {
        sites.AddRecord();
        sites.WriteText(0, Gb("书库") + std::to_string(i));
        sites.WriteText(1, "http://127.0.0.1:9/search");
        sites.Update();
    }
    EnsureReaderDatabase(dir + "/db1.mdb");
    RecordSetStore store;
    store.Connect(dir + "/db1.mdb");
    ShelfStore shelf(store);
    for (int i = 0; i < 10; ++i)
        shelf.Add(
            {Gb("书") + std::to_string(i), Gb("作者"), "1", Gb("第一章"), "1", "0", Gb("书库0")});
}

// Spawns `args` with the probe preloaded and returns the seconds it reported, or a negative value.
double TimeProgram(const std::vector<std::string>& args) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        if (!std::string_view(*e).starts_with("LD_PRELOAD=") &&
            !std::string_view(*e).starts_with("VELTRANE_PROBE_SPAWNED_AT="))
            environment.emplace_back(*e);
    environment.push_back(std::string("LD_PRELOAD=") + VELTRANE_PROBE_LIBRARY);
    environment.emplace_back();
    std::vector<char*> argv, envp;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The last moment before the spawn, as the probe's zero.
    environment.back() = "VELTRANE_PROBE_SPAWNED_AT=" + std::to_string(NowNanoseconds());
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    const bool spawned =
        posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string said;
    char buffer[256];
    for (ssize_t n; spawned && (n = read(out[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    if (spawned)
        waitpid(pid, nullptr, 0);
    const std::size_t at = said.find("elapsed=");
    return at == std::string::npos ? -1 : std::atof(said.c_str() + at + 8);
}

} // namespace
} // namespace veltrane::bench

int main() {
    using namespace veltrane;
    using namespace veltrane::bench;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (geteuid() == 0)
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    char pattern[] = "/tmp/veltrane-startup-XXXXXX";
    const std::string dataDir = mkdtemp(pattern) ? pattern : "/tmp/veltrane-startup";
    PrepareDataDir(dataDir);
    const std::vector<std::string> ours = {VELTRANE_READER_EXE, "--data-dir", dataDir};
    const std::vector<std::string> reference = {VELTRANE_REFERENCE_EXE,
                                                std::to_string(kWindowOuterWidth),
                                                std::to_string(kWindowOuterHeight)};

    // A first run of each warms the file cache; it is not counted.
    (void)TimeProgram(ours);
    (void)TimeProgram(reference);
    std::vector<double> oursTimes, referenceTimes;
    for (int i = 0; i < kRepetitions; ++i) {
        oursTimes.push_back(TimeProgram(ours));
        referenceTimes.push_back(TimeProgram(reference));
    }
    std::filesystem::remove_all(dataDir);
    if (*std::min_element(oursTimes.begin(), oursTimes.end()) < 0 ||
        *std::min_element(referenceTimes.begin(), referenceTimes.end()) < 0) {
        std::fprintf(stderr, "a program did not report its start-up time\n");
        return 1;
    }
    PrintTimings("to the start page shown", oursTimes, referenceTimes);
    return 0;
}
