// Auto-scroll in the real window: Ctrl+Shift+A starts it, a key, a click or a wheel turn holds the
// page still until 3 s after the last of them, it goes on into the next chapter at the end of one,
// and the speed is kept in reader.ini, not in db1.mdb.

#include "reading/preferences/reader_ini.h"
#include "reading/reading_fixture.h"
#include "shell/book/auto_scroll.h"
#include "shell/main_window.h"
#include "shell_test_support.h"
#include "support/temp_dir.h"
#include "text/codepage.h"

#include <QMenu>
#include <QSignalSpy>
#include <QSpinBox>
#include <QWebEngineView>
#include <QWheelEvent>

using namespace veltrane;
using namespace veltrane::test;

namespace {

// Builds a chapter page of a heading and `lines` copies of one line inside #content; the tests
// pass 120, so the page is tall enough for window.scrollY to climb past the 20-pixel margins they
// wait for.
Text LongChapter(const char* title, int lines) {
    Text page = "<html><body><h1>" + Gb(title) + "</h1><div id=\"content\">";
    for (int i = 0; i < lines; ++i)
        page += Gb("山风吹过林梢，远处传来钟声。<br>");
    return page + "</div></body></html>";
}

} // namespace

// The slots share dir_ and site_, which initTestCase fills first, and each later slot opens its
// own window on them through OpenBook.
class AutoScrollWindowTest : public QObject {
    Q_OBJECT

    TempDir dir_;
    TestSite site_;

    static QWebEngineView& Browser(MainWindow& w) {
        return *w.findChild<QWebEngineView*>(QStringLiteral("超文本浏览框1"));
    }
    static int ScrollY(MainWindow& w) {
        return EvaluateInPage(Browser(w), QStringLiteral("window.scrollY")).toInt();
    }
    // Searches for 书甲 on the one profile, opens the first result, and returns nullptr if the first
    // chapter's heading never shows, so every caller begins with QVERIFY(window).
    std::unique_ptr<MainWindow> OpenBook() {
        auto window = StartWindow(dir_.Path().string(), {.activate = true, .beforeShow = {}});
        window->SetBookName(Gb("书甲"));
        window->Workflows().SearchBooks();
        window->SearchResults().SelectRow(0);
        window->Workflows().OpenSelectedBook();
        if (!WaitForPageText(Browser(*window), QStringLiteral("第一章 长夜")))
            return nullptr;
        return window;
    }

private slots:
    void initTestCase() {
        // Drops the last character of Url("/"), so the profile gets the site's base without the
        // trailing slash.
        const std::string base = site_.Url("/").substr(0, site_.Url("/").size() - 1);
        WriteSiteProfiles(dir_.File("sk.mdb"), {TestProfile(Gb("测试书库"), base)});
        site_.Put("/search", BookRow(Gb("书甲"), Gb("作者甲"), "100", "1"));
        // Three chapters are listed, but only c0 and c1 get long pages; the auto-scroll tests only
        // reach index 1.
        site_.SetChapterCount("100", 3);
        site_.Put("/book/1/100/c0.html", LongChapter("第一章 长夜", 120));
        site_.Put("/book/1/100/c1.html", LongChapter("第二章 天明", 120));
    }

    // The default comparison holds only while reader.ini has no saved speed yet, so it depends on
    // this slot running before the others change the speed; the setValue reaches the file at once,
    // before any window closes.
    void theSpeedIsKeptInTheReadersSettings() {
        auto window = OpenBook();
        QVERIFY(window);
        QCOMPARE(window->Scrolling().LinesPerMinute(), kDefaultAutoScrollLines);
        auto* speed = window->findChild<QSpinBox*>(QStringLiteral("数值框滚屏速度"));
        QVERIFY(speed);
        speed->setValue(240);
        QCOMPARE(ReaderIni(dir_.Path().string()).AutoScrollLinesPerMinute(), 240);
        auto again = StartWindow(dir_.Path().string());
        QCOMPARE(again->Scrolling().LinesPerMinute(), 240);
    }

    void pausesOnInputAndResumesAfterThreeSeconds_data() {
        QTest::addColumn<QString>("input");
        QTest::newRow("key") << QStringLiteral("key");
        QTest::newRow("click") << QStringLiteral("click");
        QTest::newRow("wheel") << QStringLiteral("wheel");
    }
    // Runs once per row of the _data slot; only the kind of input sent to the page differs between
    // rows.
    void pausesOnInputAndResumesAfterThreeSeconds() {
        QFETCH(QString, input);
        auto window = OpenBook();
        QVERIFY(window);
        AutoScroll& scroll = window->Scrolling();
        scroll.SetLinesPerMinute(300);
        // The same chord toggles scrolling: here it turns scrolling on, and the second press
        // further down turns it off.
        QTest::keyClick(window->windowHandle(), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(scroll.IsOn());
        const int start = ScrollY(*window);
        QVERIFY(QTest::qWaitFor([&] { return ScrollY(*window) > start + 20; }, 10000));

        QSignalSpy paused(&scroll, &AutoScroll::Paused);
        QSignalSpy resumed(&scroll, &AutoScroll::Resumed);
        // Input goes to the view's focus proxy when there is one, falling back to the view itself.
        QWidget* page =
            Browser(*window).focusProxy() ? Browser(*window).focusProxy() : &Browser(*window);
        if (input == QLatin1String("key")) {
            QTest::keyClick(page, Qt::Key_Shift);
        } else if (input == QLatin1String("click")) {
            QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(20, 20));
        } else {
            // A wheel event with zero delta still counts as input, so it pauses without moving the
            // page itself.
            QWheelEvent wheel(QPointF(20, 20), page->mapToGlobal(QPointF(20, 20)), QPoint(),
                              QPoint(0, 0), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(page, &wheel);
        }
        // Paused is counted right after the input is sent, with no waiting.
        QCOMPARE(paused.count(), 1);
        QVERIFY(scroll.IsPaused());
        QTest::qWait(300); // a step already asked of the page lands
        const int held = ScrollY(*window);
        // Timeline: the input lands at about 0 s and sampling ends at 1.8 s, inside the 3 s hold;
        // the resume is then due about 1.2 s later, well within the 5 s wait.
        QTest::qWait(1500);
        QCOMPARE(ScrollY(*window), held);
        QCOMPARE(resumed.count(), 0);
        QVERIFY(resumed.wait(5000));
        QVERIFY(!scroll.IsPaused());
        QVERIFY(QTest::qWaitFor([&] { return ScrollY(*window) > held + 20; }, 10000));

        QTest::keyClick(window->windowHandle(), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(!scroll.IsOn());
    }

    void goesOnIntoTheNextChapter() {
        auto window = OpenBook();
        QVERIFY(window);
        AutoScroll& scroll = window->Scrolling();
        // At the top speed, the 120-line first chapter runs out inside the 60 s wait for WentOn.
        scroll.SetLinesPerMinute(kMaxAutoScrollLines);
        QSignalSpy wentOn(&scroll, &AutoScroll::WentOn);
        scroll.SetOn(true);
        QVERIFY(wentOn.wait(60000));
        // WentOn carries the chapter index it moved to; 1 is the second chapter, matching
        // CurrentChapterIndex below.
        QCOMPARE(wentOn.takeFirst().at(0).toInt(), 1);
        QVERIFY(WaitForPageText(Browser(*window), QStringLiteral("第二章 天明")));
        QCOMPARE(window->Workflows().Session().CurrentChapterIndex, 1);
        // Scrolling stays on across the chapter change and keeps moving the new page.
        QVERIFY(scroll.IsOn());
        const int start = ScrollY(*window);
        QVERIFY(QTest::qWaitFor([&] { return ScrollY(*window) > start + 20; }, 10000));
        scroll.SetOn(false);
    }
};

VELTRANE_WIDGET_TEST_MAIN(AutoScrollWindowTest)
#include "auto_scroll_window_test.moc"
