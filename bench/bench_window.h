#pragma once
// The two sides of the window benchmarks. WindowUnderTest is the reader's own window over a
// BenchSite with the site's book found. BareReader does the same reading with bare parts in this
// process: libcurl, iconv, PCRE2, two QTreeWidgets, SQLite and a QWebEngineView of the same size
// and with the same settings as the window's browser view (default charset, no script). Both
// clocks stop at the moment the browser view reported loadFinished for the chapter.

#include "shell/main_window.h"

#include <QObject>
#include <QSize>
#include <QTreeWidget>
#include <QWebEngineView>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <thread>

struct sqlite3;
struct sqlite3_stmt;

namespace veltrane::bench {

class BenchSite;

// Counts the loads a browser view finishes and when the last one did.
class LoadWatch : public QObject {
public:
    explicit LoadWatch(QWebEngineView& view);
    [[nodiscard]] int Loads() const { return loads_; }
    // Runs the event loop until more than `seen` loads have finished; the moment the last one
    // finished, or nothing after `timeout`.
    [[nodiscard]] std::optional<std::chrono::steady_clock::time_point>
    WaitBeyond(int seen, std::chrono::milliseconds timeout = std::chrono::seconds(60));

private:
    int loads_ = 0;
    std::chrono::steady_clock::time_point last_;
};

class WindowUnderTest {
public:
    // `dataDir` was prepared by the site. Waits for the start page, then searches the book.
    WindowUnderTest(const std::string& dataDir, const BenchSite& site);
    [[nodiscard]] bool Ready() const { return ready_; }
    [[nodiscard]] QSize BrowserSize() const;
    // From OpenSelectedBook until both lists are filled and chapter 0 has loaded; negative when
    // that did not happen.
    [[nodiscard]] double OpenBookSeconds();
    // A real Right-arrow key press and release until the next chapter has loaded.
    [[nodiscard]] double TurnPageSeconds();
    [[nodiscard]] int ShownChapter();
    [[nodiscard]] std::string ChapterFileBytes() const;
    void SetReadAheadChapters(int chapters);
    // Puts the open book on the shelf, so that every turn from now on writes its bookmark.
    [[nodiscard]] bool ShelveBook();
    [[nodiscard]] int BookmarkedChapter() const;
    // The event loop runs for `span`: the reader dwells on the page.
    void Stay(std::chrono::milliseconds span);
    // `bytes` written to a file of their own and loaded in the window's own browser view, until
    // loadFinished.
    [[nodiscard]] double ShowFileSeconds(const std::string& bytes);

private:
    const BenchSite& site_;
    std::string dataDir_;
    MainWindow window_;
    QWebEngineView* browser_ = nullptr;
    std::optional<LoadWatch> load_;
    bool ready_ = false;
};

// The size of the reader's browser view in a new window. The memory benchmark gives its bare view
// this size without making the reader's window; the window benchmarks check that it holds.
inline constexpr QSize kReaderBrowserSize{471, 405};

class BareReader {
public:
    BareReader(const std::string& dir, QSize viewSize);
    // From now on every shown chapter also writes its bookmark: one row of a SQLite file updated
    // in its own transaction, with full syncs as the reader's shelf has them.
    [[nodiscard]] bool KeepBookmark();
    // Fetches and matches the chapter list into both trees, fetches chapter `first`, writes
    // `content` (the fetched page when empty) and loads it. Negative when the lists or the load
    // failed.
    [[nodiscard]] double OpenBookSeconds(const BenchSite& site, int first,
                                         const std::string& content);
    // Fetches chapter k, writes `content` (the fetched page when empty) and loads it.
    [[nodiscard]] double TurnPageSeconds(const BenchSite& site, int k, const std::string& content);

private:
    // The moment the chapter's load finished, or nothing.
    [[nodiscard]] std::optional<std::chrono::steady_clock::time_point>
    ShowChapter(const std::string& url, int k, const std::string& content);
    [[nodiscard]] bool WriteBookmark(int k);

    std::string dir_;
    std::string file_;
    sqlite3* shelf_ = nullptr;
    sqlite3_stmt* bookmark_ = nullptr;
    QWidget window_;
    QTreeWidget* chapters_ = nullptr;
    QTreeWidget* pages_ = nullptr;
    QWebEngineView* view_ = nullptr;
    std::optional<LoadWatch> load_;

public:
    ~BareReader();
    BareReader(const BareReader&) = delete;
    BareReader& operator=(const BareReader&) = delete;
};

// Peak memory while it lives: the peak resident set (VmHWM) of this process, and the largest
// resident set of this process and all its descendants (the browser engine's processes, which come
// and go) added together, sampled every 20 ms. In MiB.
struct PeakMemory {
    double ownMiB = 0;
    double withChildrenMiB = 0;
};
class PeakMemoryWatch {
public:
    PeakMemoryWatch();
    ~PeakMemoryWatch();
    [[nodiscard]] PeakMemory Peak() const;

private:
    std::atomic<bool> stop_{false};
    std::atomic<double> treePeak_{0};
    std::thread thread_;
};

// Environment for the window benchmarks: offscreen, and WebEngine without its sandbox as root.
void PrepareOffscreenEnvironment();

// The frame of a window benchmark: a QApplication set up as the reader's, offscreen; a book of
// `chapters` chapters of `chapterBytes` served on loopback; the reader's window over a fresh data
// directory, with the book found; and the bare reader. Returns what `measure` returns (the
// process's exit status), or 1 when the frame could not be set up.
int RunWindowBench(
    int argc, char** argv, int chapters, std::size_t chapterBytes,
    const std::function<int(const BenchSite&, WindowUnderTest&, BareReader&)>& measure);

// The same frame with a site that waits `answerDelay` before each answer, shown on the X display
// of DISPLAY when `onDisplay` and one is set (bench/run gives one with Xvfb), else offscreen.
struct WindowBenchFrame {
    int chapters = 0;
    std::size_t chapterBytes = 0;
    std::chrono::milliseconds answerDelay{0};
    bool onDisplay = false;
};
int RunWindowBench(
    int argc, char** argv, const WindowBenchFrame& frame,
    const std::function<int(const BenchSite&, WindowUnderTest&, BareReader&)>& measure);

} // namespace veltrane::bench
