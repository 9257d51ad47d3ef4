// A catalogue pattern that takes minutes over its page must not freeze the window: timers keep
// firing while it runs, and the run ends at its budget with an empty chapter list. The same holds
// for a cleaning line whose single search over the chapter takes minutes.

#include "reading/reading_fixture.h"
#include "regex/regex_object.h"
#include "shell/main_window.h"
#include "shell_test_support.h"
#include "support/temp_dir.h"
#include "text/codepage.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <fstream>

using namespace veltrane;
using namespace veltrane::test;

namespace {

// Every match reads the rest of the page again: each entry is cheap alone, the whole page takes
// minutes.
constexpr char kSlowChapterPattern[] = "<dd><a href=\"([^\"]+)\">([^<]+)</a></dd>(?=[\\s\\S]*ZZZ)";
// Every "a" of the chapter makes it read the rest of the body again, and it finds nothing: one
// search, quadratic in the body.
constexpr char kSlowCleaningLine[] = "a(?=[\\s\\S]*(?:x|y))";
constexpr std::chrono::milliseconds kBudget{1500};
constexpr qint64 kLongestPauseMs = 200;

Text SlowChapterPage() {
    Text body;
    while (body.size() < 200 * 1024)
        body += Gb("中文a");
    return "<html><body><h1>" + ChapterTitle("200", 0) + "</h1><div id=\"content\">" + body +
           "</div></body></html>";
}

Text SlowCatalogue(int entries) {
    Text page = "<dl>\n";
    for (int k = 0; k < entries; ++k)
        page += "<dd><a href=\"c" + std::to_string(k) + ".html\">" + ChapterTitle("100", k) +
                "</a></dd>\n";
    return page + "</dl>ZZZ";
}

// Milliseconds of the calling thread's life spent other than waiting for a processor: wall time
// less the scheduler's run-queue wait. A machine busy with other work delays the thread, but
// that is no pause of the program's making, and must not fail the test.
qint64 ActiveMs() {
    static QElapsedTimer wall;
    if (!wall.isValid())
        wall.start();
    std::ifstream stats("/proc/thread-self/schedstat");
    long long running = 0, waiting = 0;
    stats >> running >> waiting;
    return wall.elapsed() - waiting / 1'000'000;
}

// The longest pause of the window's thread between two timer events (or before the first, or
// after the last), with where it began, counted from `start`.
struct Pause {
    qint64 longest = 0;
    qint64 from = 0;
};
Pause LongestPause(qint64 start, const std::vector<qint64>& fired) {
    Pause pause;
    qint64 previous = start;
    for (const qint64 at : fired) {
        if (at - previous > pause.longest)
            pause = {at - previous, previous - start};
        previous = at;
    }
    return pause;
}

// Types the name into the name box and presses Enter, as a reader searches.
void SearchFor(MainWindow& window, const QString& book) {
    auto* name = window.findChild<QLineEdit*>(QStringLiteral("编辑框书名"));
    name->setFocus();
    name->insert(book);
    QTest::keyClick(name, Qt::Key_Return);
}

// Clicks 确定 with a timer ticking every `intervalMs` on the window's thread: how long the open
// took, and the longest pause between two of the timer's events (or before the first, or after
// the last).
struct TimedOpen {
    qint64 opened = 0;
    Pause pause;
};
TimedOpen OpenWhileTicking(MainWindow& window, int intervalMs) {
    std::vector<qint64> fired;
    QTimer ticker;
    ticker.setInterval(intervalMs);
    QObject::connect(&ticker, &QTimer::timeout, [&] { fired.push_back(ActiveMs()); });
    const qint64 start = ActiveMs();
    QElapsedTimer clock;
    clock.start();
    ticker.start();
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("按钮确定")), Qt::LeftButton);
    TimedOpen open;
    open.opened = clock.elapsed();
    fired.push_back(ActiveMs());
    ticker.stop();
    open.pause = LongestPause(start, fired);
    return open;
}

QString PauseText(const TimedOpen& open) {
    return QStringLiteral("a pause of %1 ms from %2 ms on, in %3 ms")
        .arg(open.pause.longest)
        .arg(open.pause.from)
        .arg(open.opened);
}

} // namespace

class SlowPatternWindowTest : public QObject {
    Q_OBJECT

    TempDir dir_;
    TestSite site_;
    std::chrono::milliseconds budgetBefore_{};

private slots:
    void initTestCase() {
        budgetBefore_ = SetRegexRunBudget(kBudget);
        const std::string base = site_.Url("/").substr(0, site_.Url("/").size() - 1);
        SiteProfile profile = TestProfile(Gb("慢站"), base);
        profile.chapterPattern = kSlowChapterPattern;
        SiteProfile cleaning = TestProfile(Gb("慢净化"), base);
        cleaning.searchUrl = base + "/search2";
        cleaning.bodyCleaningPatterns = kSlowCleaningLine;
        WriteSiteProfiles(dir_.File("sk.mdb"), {profile, cleaning});
        site_.Put("/search", BookRow(Gb("书甲"), Gb("作者甲"), "100", "1"));
        site_.Put("/book/1/100/index.html", SlowCatalogue(20'000));
        site_.Put("/search2", BookRow(Gb("书乙"), Gb("作者乙"), "200", "1"));
        site_.Put("/book/1/200/c0.html", SlowChapterPage());
    }
    void cleanupTestCase() { (void)SetRegexRunBudget(budgetBefore_); }

    void timersFireWhileTheCataloguePatternRuns() {
        MainWindow window(dir_.Path().string());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(QTest::qWaitFor([&] { return window.IsStartPageLoaded(); }, 30000));
        SearchFor(window, QStringLiteral("书甲"));
        QVERIFY(window.IsPanelVisible(Panel::SearchResults));

        const TimedOpen open = OpenWhileTicking(window, 10);

        // The pattern ran to its budget, and found nothing it could show.
        QVERIFY2(open.opened >= kBudget.count(), qPrintable(QString::number(open.opened)));
        QCOMPARE(window.ChapterList().RowCount(), 0);
        QCOMPARE(window.PageList().RowCount(), 0);
        // The timer was served all along: no pause was longer than the window may stand still.
        QVERIFY2(open.pause.longest <= kLongestPauseMs, qPrintable(PauseText(open)));
    }

    void timersFireWhileACleaningLineRunsOverTheChapter() {
        MainWindow window(dir_.Path().string());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(QTest::qWaitFor([&] { return window.IsStartPageLoaded(); }, 30000));
        ComboBox& sites = window.SiteChooser();
        for (int i = 0; i < sites.ItemCount(); ++i) {
            if (sites.ItemText(i) == Gb("慢净化"))
                sites.SelectItem(i);
        }
        QCOMPARE(sites.ItemText(sites.SelectedItem()), Gb("慢净化"));
        SearchFor(window, QStringLiteral("书乙"));
        QVERIFY(window.IsPanelVisible(Panel::SearchResults));

        // Opening the book shows its first chapter, cleaned by the slow line.
        const TimedOpen open = OpenWhileTicking(window, 20);

        // The line ran to its budget and was not applied: the chapter is shown as the site sent
        // it.
        QVERIFY2(open.opened >= kBudget.count(), qPrintable(QString::number(open.opened)));
        QVERIFY(ReadFileBytes(window.ChapterFile()).find(Gb("中文a中文a")) != std::string::npos);
        QVERIFY2(open.pause.longest <= kLongestPauseMs, qPrintable(PauseText(open)));
    }
};

VELTRANE_WIDGET_TEST_MAIN(SlowPatternWindowTest)
#include "slow_pattern_window_test.moc"
