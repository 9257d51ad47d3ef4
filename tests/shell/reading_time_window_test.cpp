// Reading time in the real window: "阅读统计…" on the shelf's menu shows today, this week, each
// book's total and the last 30 days as bars, from reading_time.db; reading the open book adds to
// its line. Set VELTRANE_SCREENSHOT_DIR for a picture of the dialog.

#include "reading/book/reading_clock.h"
#include "reading/reading_fixture.h"
#include "shell/book/reading_stats_dialog.h"
#include "shell/book/reading_time_controls.h"
#include "shell/main_window.h"
#include "shell_test_support.h"
#include "store/reading_time_store.h"
#include "support/temp_dir.h"
#include "text/codepage.h"

#include <QAction>
#include <QDateTime>
#include <QLabel>
#include <QTreeWidget>
#include <QWebEngineView>

using namespace veltrane;
using namespace veltrane::test;

namespace {

constexpr long long kMinute = 60'000;

// `minutes` of `book` read on the day `daysAgo` before today, at 9 in the morning.
void Read(ReadingTimeStore& store, const char* book, int daysAgo, long long minutes) {
    const QDateTime at(QDate::currentDate().addDays(-daysAgo), QTime(9, 0));
    const long long from = at.toMSecsSinceEpoch();
    // Counted in order of time, as windows count; each day after the one before.
    (void)store.Count(book, "某人", LocalDay(from), from, from + minutes * kMinute);
}

} // namespace

class ReadingTimeWindowTest : public QObject {
    Q_OBJECT

    TempDir dir_;
    TestSite site_;

private slots:
    void initTestCase() {
        const std::string base = site_.Url("/").substr(0, site_.Url("/").size() - 1);
        WriteSiteProfiles(dir_.File("sk.mdb"), {TestProfile(Gb("测试书库"), base)});
        site_.Put("/search", BookRow(Gb("书甲"), Gb("作者甲"), "100", "1"));
        site_.SetChapterCount("100", 3);
        ReadingTimeStore store;
        QVERIFY(store.Open(dir_.File("reading_time.db")));
        for (int daysAgo = 40; daysAgo >= 1; --daysAgo)
            Read(store, daysAgo % 3 ? "星海归途" : "剑歌", daysAgo, 10 + daysAgo % 7 * 9);
    }

    void theDialogShowsTheFiguresAndTheOpenBookCounts() {
        auto window = StartWindow(dir_.Path().string(), {.activate = true, .beforeShow = {}});
        window->SetBookName(Gb("书甲"));
        window->Workflows().SearchBooks();
        window->SearchResults().SelectRow(0);
        window->Workflows().OpenSelectedBook();
        auto* browser = window->findChild<QWebEngineView*>(QStringLiteral("超文本浏览框1"));
        QVERIFY(WaitForPageText(*browser, TextToQString(ChapterTitle("100", 0))));
        QTest::qWait(1500);
        QTest::keyClick(window.get(), Qt::Key_Down); // the reader is there
        window->ReadingTime().Tick();

        window->findChild<QAction*>(QStringLiteral("菜单阅读统计"))->trigger();
        auto* dialog = window->findChild<ReadingStatsDialog*>(QStringLiteral("对话框阅读统计"));
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->Today().text(), QStringLiteral("今天：不到 1 分"));
        // This week: the seeded days since Monday, before today.
        const QDate today = QDate::currentDate();
        long long week = 0;
        for (int daysAgo = today.dayOfWeek() - 1; daysAgo >= 1; --daysAgo)
            week += 10 + daysAgo % 7 * 9;
        QVERIFY2(dialog->Week().text().startsWith(QStringLiteral("本周：")),
                 qPrintable(dialog->Week().text()));
        QCOMPARE(dialog->Week().text(), QStringLiteral("本周：") + DurationText(week * kMinute));
        // Each book's total, the most read first; the open book with its few seconds.
        QTreeWidget& books = dialog->Books();
        QCOMPARE(books.topLevelItemCount(), 3);
        QCOMPARE(books.topLevelItem(0)->text(0), QStringLiteral("星海归途"));
        QCOMPARE(books.topLevelItem(1)->text(0), QStringLiteral("剑歌"));
        QCOMPARE(books.topLevelItem(2)->text(0), QStringLiteral("书甲"));
        QCOMPARE(books.topLevelItem(2)->text(1), QStringLiteral("作者甲"));
        QCOMPARE(books.topLevelItem(2)->text(2), QStringLiteral("不到 1 分"));
        // Thirty bars, today's last; each seeded day's minutes.
        const std::vector<double>& bars = dialog->Bars().Minutes();
        QCOMPARE(bars.size(), std::size_t(30));
        for (int daysAgo = 1; daysAgo < 30; ++daysAgo)
            QCOMPARE(bars[static_cast<std::size_t>(29 - daysAgo)], double(10 + daysAgo % 7 * 9));
        QVERIFY(bars[29] > 0 && bars[29] < 1);
        Screenshot(*dialog, "reading-stats");
        dialog->close();
    }
};

VELTRANE_WIDGET_TEST_MAIN(ReadingTimeWindowTest)
#include "reading_time_window_test.moc"
