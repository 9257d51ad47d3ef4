// Start-up of the reader: from process start until its window is shown with the start page
// loaded, under the offscreen platform. The reference, timed in the same run, is a minimal Qt
// program that shows a bare QWebEngineView with the same page. Both run as child processes of
// this one (this executable with --child ours|bare), started alternately; each child reports
// the time from its spawn to the moment its page has loaded in a shown window, then ends at once
// so that tearing down the browser engine is not counted.

#include "bench_support.h"
#include "reading/site_profile.h"
#include "shell/main_window.h"
#include "shell/reader_application.h"
#include "shell/shell_resources.h"
#include "store/data_directory.h"
#include "store/database_files.h"
#include "store/record_set_store.h"
#include "text/codepage.h"

#include <QApplication>
#include <QWebEngineView>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace veltrane::bench {
namespace {

constexpr int kRepetitions = 11;

long long NowNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Prints the seconds since `spawnedAt` (a steady-clock reading of the parent) and ends.
[[noreturn]] void ReportAndExit(long long spawnedAt) {
    std::printf("elapsed=%.6f\n", (NowNanoseconds() - spawnedAt) / 1e9);
    std::fflush(stdout);
    _exit(0);
}

bool Shown(QWidget& window) {
    return window.isVisible() && window.windowHandle() && window.windowHandle()->isExposed();
}

template <typename Ready> void WaitThenReport(QWidget& window, Ready ready, long long spawnedAt) {
    // Checked on every event-loop turn: both the page and the exposure arrive asynchronously.
    while (true) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (ready() && Shown(window))
            ReportAndExit(spawnedAt);
    }
}

int RunOurs(int argc, char** argv, const std::string& dataDir, long long spawnedAt) {
    PrepareApplicationAttributes();
    QApplication app(argc, argv);
    ConfigureApplication();
    const QString dir =
        PrepareDataDirectory(CurrentDataDirectoryPlaces(QString::fromStdString(dataDir)));
    MainWindow window(dir.toStdString());
    window.show();
    WaitThenReport(
        window, [&] { return window.IsStartPageLoaded(); }, spawnedAt);
    return 1;
}

int RunBare(int argc, char** argv, long long spawnedAt) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    InitShellResources();
    QWebEngineView view;
    bool loaded = false;
    QObject::connect(&view, &QWebEngineView::loadFinished, [&] { loaded = true; });
    view.resize(595, 505);
    view.load(QUrl(QString::fromUtf8(kStartPage)));
    view.show();
    WaitThenReport(
        view, [&] { return loaded; }, spawnedAt);
    return 1;
}

// A data directory as a reader in use has it: a few sites and a few books on the shelf.
void PrepareDataDir(const std::string& dir) {
    std::filesystem::create_directories(dir);
    EnsureSiteDatabase(dir + "/sk.mdb");
    RecordSetStore sites;
    sites.Connect(dir + "/sk.mdb");
    sites.Open(Gb("书库信息"), 2);
    for (int i = 0; i < 5; ++i) {
        sites.AddRecord();
        sites.WriteText(0, Gb("书库") + std::to_string(i));
        sites.WriteText(1, "http://127.0.0.1:9/search");
        sites.Update();
    }
    EnsureReaderDatabase(dir + "/db1.mdb");
    RecordSetStore shelf;
    shelf.Connect(dir + "/db1.mdb");
    shelf.Open(Gb("书签列表"), 2);
    for (int i = 0; i < 10; ++i) {
        shelf.AddRecord();
        const std::vector<Text> values = {
            Gb("书") + std::to_string(i), Gb("作者"), "1", Gb("第一章"), "1", "0", Gb("书库0")};
        for (size_t p = 0; p < values.size(); ++p)
            shelf.WriteText(static_cast<int>(p), values[p]);
        shelf.Update();
    }
}

// Runs one child and returns the seconds it reported, or a negative value.
double TimeChild(const std::string& self, const std::string& mode, const std::string& dataDir) {
    const std::string command = "'" + self + "' --child " + mode + " " +
                                std::to_string(NowNanoseconds()) + " '" + dataDir + "' 2>/dev/null";
    FILE* child = popen(command.c_str(), "r");
    if (!child)
        return -1;
    double seconds = -1;
    char line[256];
    while (std::fgets(line, sizeof line, child))
        std::sscanf(line, "elapsed=%lf", &seconds);
    pclose(child);
    return seconds;
}

} // namespace
} // namespace veltrane::bench

int main(int argc, char** argv) {
    using namespace veltrane::bench;
    if (argc >= 5 && std::string(argv[1]) == "--child") {
        const std::string mode = argv[2];
        const long long spawnedAt = std::atoll(argv[3]);
        return mode == "ours" ? RunOurs(1, argv, argv[4], spawnedAt) : RunBare(1, argv, spawnedAt);
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (geteuid() == 0)
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    char pattern[] = "/tmp/veltrane-startup-XXXXXX";
    const std::string dataDir = mkdtemp(pattern) ? pattern : "/tmp/veltrane-startup";
    PrepareDataDir(dataDir);

    // A first run of each warms the file cache; it is not counted.
    (void)TimeChild(self, "ours", dataDir);
    (void)TimeChild(self, "bare", dataDir);
    std::vector<double> ours, bare;
    for (int i = 0; i < kRepetitions; ++i) {
        ours.push_back(TimeChild(self, "ours", dataDir));
        bare.push_back(TimeChild(self, "bare", dataDir));
    }
    std::filesystem::remove_all(dataDir);
    if (*std::min_element(ours.begin(), ours.end()) < 0 ||
        *std::min_element(bare.begin(), bare.end()) < 0) {
        std::fprintf(stderr, "a child did not report its start-up time\n");
        return 1;
    }
    PrintTimings("to the start page shown", ours, bare);
    return 0;
}
