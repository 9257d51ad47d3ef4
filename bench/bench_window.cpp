/*
 * Runs both sides of the window benchmarks in one Qt process. One side is the reader's MainWindow,
 * driven through its workflows and real key presses. The other is a hand-built reader that fetches
 * with libcurl, decodes with iconv, matches with PCRE2 and keeps its bookmark in SQLite. Each side
 * counts its view's loadFinished with a LoadWatch, calls Settle before starting its clock, and
 * stops the clock at the next finished load. RunWindowBench builds the environment, application,
 * temporary directory, site and both sides in that order, then hands them to the measuring
 * function.
 */
#include "bench_window.h"

#include "bench_site.h"
#include "bench_support.h"
#include "reading/reader.h"
#include "shell/reader_application.h"
#include "text/codepage.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <sqlite3.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <QWebEngineSettings>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

namespace veltrane::bench {
namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    // Truncates, so a shorter page never keeps the tail of a longer one.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Sleeps between events instead of polling for them: a waiting loop that spins takes a core
// from the browser engine's processes, whose work both sides of a window benchmark wait for.
// The tick bounds how late the time-out is noticed.
template <typename Done> bool WaitUntil(Done done, std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    QTimer tick;
    // The 5 ms timer wakes WaitForMoreEvents even when nothing else happens, so a time-out is
    // noticed at most about 5 ms late.
    tick.start(5);
    while (!done()) {
        if (Clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Lets the previous load finish its painting, so that neither side pays for the other's.
void Settle() {
    (void)WaitUntil([] { return false; }, std::chrono::milliseconds(50));
}

double Between(Clock::time_point start, std::optional<Clock::time_point> end) {
    return end ? std::chrono::duration<double>(*end - start).count() : -1;
}

// The chapter list matched as the reference does it: addresses and titles, in UTF-8.
std::vector<std::pair<std::string, std::string>> MatchChapters(const std::string& utf8) {
    std::vector<std::pair<std::string, std::string>> chapters;
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kCataloguePattern), PCRE2_ZERO_TERMINATED,
                      PCRE2_UTF | PCRE2_CASELESS, &error, &errorOffset, nullptr);
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(utf8.data());
    PCRE2_SIZE start = 0;
    // Each search resumes at the end of the previous match (ov[1]). The pattern always consumes
    // literal text, so no match is empty and the loop advances. Pairs 2–3 and 4–5 of the ovector
    // bound groups 1 and 2.
    while (pcre2_jit_match(code, subject, utf8.size(), start, 0, data, nullptr) > 0) {
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
        chapters.emplace_back(utf8.substr(ov[2], ov[3] - ov[2]), utf8.substr(ov[4], ov[5] - ov[4]));
        start = ov[1];
    }
    pcre2_match_data_free(data);
    pcre2_code_free(code);
    return chapters;
}

void FillTree(QTreeWidget& tree, const QStringList& texts) {
    QList<QTreeWidgetItem*> items;
    items.reserve(texts.size());
    for (const QString& text : texts)
        items.append(new QTreeWidgetItem(QStringList{text}));
    // A single addTopLevelItems call inserts them all, and the tree owns the items afterwards.
    tree.addTopLevelItems(items);
}

} // namespace

LoadWatch::LoadWatch(QWebEngineView& view) {
    QObject::connect(&view, &QWebEngineView::loadFinished, this, [this] {
        ++loads_;
        last_ = Clock::now();
    });
}

std::optional<Clock::time_point> LoadWatch::WaitBeyond(int seen,
                                                       std::chrono::milliseconds timeout) {
    if (!WaitUntil([&] { return loads_ > seen; }, timeout))
        return std::nullopt;
    // This is the time of the latest load, which may be later than the first load beyond `seen`.
    return last_;
}

WindowUnderTest::WindowUnderTest(const std::string& dataDir, const BenchSite& site)
    : site_(site), dataDir_(dataDir), window_(dataDir) {
    // The browser view is found by its object name. Without it, or without the start page within
    // 60 s, load_ stays empty and the window is not ready.
    browser_ = window_.findChild<QWebEngineView*>(QStringLiteral("超文本浏览框1"));
    window_.show();
    if (!browser_ || !QTest::qWaitForWindowExposed(&window_) ||
        !WaitUntil([&] { return window_.IsStartPageLoaded(); }, std::chrono::seconds(60)))
        return;
    // Watching starts only after the start page, so the start page's load is never counted.
    load_.emplace(*browser_);
    window_.SetBookName(kBookName);
    window_.Workflows().SearchBooks();
    ready_ = window_.SearchResults().RowCount() == 1;
}

double WindowUnderTest::OpenBookSeconds() {
    window_.SearchResults().SelectRow(0);
    Settle();
    // Loads are counted before the clock starts, so only a load caused by the opening ends the
    // wait.
    const int seen = load_->Loads();
    const auto start = Clock::now();
    window_.Workflows().OpenSelectedBook();
    const auto loaded = load_->WaitBeyond(seen);
    // Both the chapter list and the page list must hold one row per chapter; otherwise the result
    // is -1, even if a page loaded.
    if (window_.ChapterList().RowCount() != site_.Chapters() ||
        window_.PageList().RowCount() != site_.Chapters())
        return -1;
    return Between(start, loaded);
}

double WindowUnderTest::TurnPageSeconds() {
    Settle();
    const int seen = load_->Loads();
    const auto start = Clock::now();
    // The keys go to the window's native handle, as a user's press would, rather than to the
    // workflow.
    QTest::keyPress(window_.windowHandle(), Qt::Key_Right);
    QTest::keyRelease(window_.windowHandle(), Qt::Key_Right);
    return Between(start, load_->WaitBeyond(seen));
}

int WindowUnderTest::ShownChapter() {
    return window_.Workflows().Session().CurrentChapterIndex;
}

std::string WindowUnderTest::ChapterFileBytes() const {
    return ReadFile(window_.ChapterFile());
}

void WindowUnderTest::SetReadAheadChapters(int chapters) {
    window_.Workflows().SetReadAheadChapters(chapters);
}

bool WindowUnderTest::ShelveBook() {
    return site_.ShelveBook(dataDir_);
}

int WindowUnderTest::BookmarkedChapter() const {
    return BenchSite::BookmarkedChapter(dataDir_);
}

void WindowUnderTest::Stay(std::chrono::milliseconds span) {
    (void)WaitUntil([] { return false; }, span);
}

double WindowUnderTest::ShowFileSeconds(const std::string& bytes) {
    const std::string file =
        std::filesystem::path(window_.ChapterFile()).replace_filename("reference.html").string();
    Settle();
    const int seen = load_->Loads();
    const auto start = Clock::now();
    WriteFile(file, bytes);
    browser_->load(QUrl::fromLocalFile(QString::fromStdString(file)));
    return Between(start, load_->WaitBeyond(seen));
}

QSize WindowUnderTest::BrowserSize() const {
    return browser_ ? browser_->size() : QSize();
}

BareReader::BareReader(const std::string& dir, QSize viewSize)
    : dir_(dir), file_(dir + "/bare.html") {
    // The tree and the view sit 56 pixels down, with the view to the right of a 150-pixel-wide
    // tree, so the view has exactly the size passed in.
    window_.resize(kWindowOuterWidth, kWindowOuterHeight);
    chapters_ = new QTreeWidget(&window_);
    chapters_->setGeometry(0, 56, 150, 400);
    pages_ = new QTreeWidget(&window_);
    pages_->hide();
    view_ = new QWebEngineView(&window_);
    QWebEngineSettings* settings = view_->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    // With script off and a GB18030 default encoding, as in the reader's view, pages that declare
    // no charset are read as GB18030.
    settings->setDefaultTextEncoding(QStringLiteral("GB18030"));
    view_->setGeometry(QRect(QPoint(150, 56), viewSize));
    load_.emplace(*view_);
    window_.show();
    (void)QTest::qWaitForWindowExposed(&window_);
}

BareReader::~BareReader() {
    // The statement is finalised before the connection is closed, and SQLite accepts null for both
    // when KeepBookmark never ran.
    sqlite3_finalize(bookmark_);
    sqlite3_close(shelf_);
}

bool BareReader::KeepBookmark() {
    const std::string file = dir_ + "/bare-shelf.db";
    if (sqlite3_open(file.c_str(), &shelf_) != SQLITE_OK)
        return false;
    // Full syncs make each UPDATE wait for the disk. The table is created fresh with the one row
    // the updates target, so a file that already has the table makes this fail.
    const char* setUp = "PRAGMA synchronous=FULL;"
                        "CREATE TABLE shelf(name TEXT, title TEXT, chapter INTEGER, site TEXT);"
                        "INSERT INTO shelf VALUES('book', '', 0, 'site');";
    return sqlite3_exec(shelf_, setUp, nullptr, nullptr, nullptr) == SQLITE_OK &&
           sqlite3_prepare_v2(shelf_,
                              "UPDATE shelf SET title = ?1, chapter = ?2 WHERE name = 'book' AND "
                              "site = 'site'",
                              -1, &bookmark_, nullptr) == SQLITE_OK;
}

bool BareReader::WriteBookmark(int k) {
    if (!bookmark_)
        return true;
    const std::string title = "chapter " + std::to_string(k);
    // SQLITE_TRANSIENT makes SQLite copy the text, because `title` ends with this call.
    sqlite3_bind_text(bookmark_, 1, title.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(bookmark_, 2, k);
    // Each step is its own autocommit transaction. Exactly one changed row is required, so a
    // missing row fails.
    const bool written = sqlite3_step(bookmark_) == SQLITE_DONE && sqlite3_changes(shelf_) == 1;
    sqlite3_reset(bookmark_);
    return written;
}

std::optional<Clock::time_point> BareReader::ShowChapter(const std::string& url, int k,
                                                         const std::string& content) {
    const std::string page = LibcurlGet(url);
    // The page is fetched even when `content` replaces it, so the fetch is always timed.
    WriteFile(file_, content.empty() ? page : content);
    // The count is taken before load(), so the wait ends on the load that load() starts.
    const int seen = load_->Loads();
    view_->load(QUrl::fromLocalFile(QString::fromStdString(file_)));
    // Written after the navigation starts, as the reader does it.
    if (!WriteBookmark(k))
        return std::nullopt;
    return load_->WaitBeyond(seen);
}

double BareReader::OpenBookSeconds(const BenchSite& site, int first, const std::string& content) {
    Settle();
    const auto start = Clock::now();
    chapters_->clear();
    pages_->clear();
    const auto chapters = MatchChapters(IconvGb18030ToUtf8(LibcurlGet(site.CatalogueUrl())));
    QStringList titles, addresses;
    for (const auto& [address, title] : chapters) {
        addresses.append(QString::fromUtf8(address));
        titles.append(QString::fromUtf8(title));
    }
    FillTree(*pages_, addresses);
    FillTree(*chapters_, titles);
    // The check counts the title tree; -1 when its row count differs from the site's chapter
    // count.
    if (chapters_->topLevelItemCount() != site.Chapters())
        return -1;
    return Between(start, ShowChapter(site.ChapterUrl(first), first, content));
}

double BareReader::TurnPageSeconds(const BenchSite& site, int k, const std::string& content) {
    Settle();
    const auto start = Clock::now();
    return Between(start, ShowChapter(site.ChapterUrl(k), k, content));
}

namespace {

double VmHwmMiB(const std::string& pid) {
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmHWM:"))
            return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

double RssMiB(const std::string& pid) {
    std::ifstream statm("/proc/" + pid + "/statm");
    long long size = 0, resident = 0;
    statm >> size >> resident;
    // The second field of statm is resident pages: 25600 pages of 4096 bytes are 100 MiB.
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

// The resident sets of a process and all its descendants, added together.
double TreeRssMiB(const std::string& pid) {
    double sum = RssMiB(pid);
    // An absent task directory, for example after the process has exited, sets `ignored` instead
    // of throwing and yields no entries.
    std::error_code ignored;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + pid + "/task", ignored)) {
        std::ifstream children(task.path() / "children");
        std::string child;
        // Each task lists its own children, so the children of every thread are added, recursively
        // down the tree.
        while (children >> child)
            sum += TreeRssMiB(child);
    }
    return sum;
}

} // namespace

PeakMemoryWatch::PeakMemoryWatch() {
    thread_ = std::thread([this] {
        const std::string self = std::to_string(getpid());
        while (!stop_) {
            // Only the tree total is sampled here; the process's own peak is read from VmHWM when
            // Peak is called.
            const double now = TreeRssMiB(self);
            if (now > treePeak_)
                treePeak_ = now;
            // The 20 ms sleep also bounds how long the destructor waits for the loop to see stop_.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
}

PeakMemoryWatch::~PeakMemoryWatch() {
    stop_ = true;
    thread_.join();
}

PeakMemory PeakMemoryWatch::Peak() const {
    // VmHWM is the kernel's high-water mark since the process started, so the own peak is not
    // limited to the watch's lifetime.
    return {VmHwmMiB(std::to_string(getpid())), treePeak_};
}

void PrepareOffscreenEnvironment() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (geteuid() == 0)
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
}

int RunWindowBench(
    int argc, char** argv, int chapters, std::size_t chapterBytes,
    const std::function<int(const BenchSite&, WindowUnderTest&, BareReader&)>& measure) {
    return RunWindowBench(argc, argv, WindowBenchFrame{chapters, chapterBytes}, measure);
}

int RunWindowBench(
    int argc, char** argv, const WindowBenchFrame& frame,
    const std::function<int(const BenchSite&, WindowUnderTest&, BareReader&)>& measure) {
    PrepareOffscreenEnvironment();
    // Switches to xcb only when a display was asked for and DISPLAY is non-empty; otherwise the
    // offscreen setting stays.
    if (const char* display = std::getenv("DISPLAY"); frame.onDisplay && display && *display) {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        std::printf("windows on the X display %s\n", display);
    } else {
        std::printf("windows offscreen%s\n", frame.onDisplay ? " (no DISPLAY)" : "");
    }
    // The platform variable must be set before QApplication is built, because Qt picks its
    // platform plugin then. PrepareApplicationAttributes runs before QApplication is built, and
    // ConfigureApplication runs after.
    PrepareApplicationAttributes();
    QApplication app(argc, argv);
    ConfigureApplication();
    char pattern[] = "/tmp/veltrane-window-bench-XXXXXX";
    // mkdtemp replaces the Xs in place and returns null on failure, which ends the run with 1.
    const std::string dir = mkdtemp(pattern) ? pattern : "";
    if (dir.empty())
        return 1;
    int status = 1;
    {
        const BenchSite site(frame.chapters, frame.chapterBytes, frame.answerDelay);
        site.PrepareDataDirectory(dir);
        WindowUnderTest window(dir, site);
        // The bare view takes the window's browser size, so the window must be built first.
        BareReader bare(dir, window.BrowserSize());
        std::printf("browser views of %dx%d\n", window.BrowserSize().width(),
                    window.BrowserSize().height());
        // A size mismatch is only reported, and measuring goes on.
        if (window.BrowserSize() != kReaderBrowserSize)
            std::fprintf(stderr, "the reader's browser view is no longer of kReaderBrowserSize\n");
        status = measure(site, window, bare);
    }
    std::filesystem::remove_all(dir);
    return status;
}

} // namespace veltrane::bench
