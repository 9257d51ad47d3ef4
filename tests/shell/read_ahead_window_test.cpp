// Reading ahead in the real window, offscreen, over a slow loopback site: the setting's control in
// the settings panel, its file beside the databases, and the turns it saves a request.

#include "reading/book/read_ahead.h"
#include "reading/preferences/reader_ini.h"
#include "reading/reader.h"
#include "reading/reading_fixture.h"
#include "shell/main_window.h"
#include "shell_test_support.h"
#include "support/temp_dir.h"
#include "text/codepage.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include <filesystem>

using namespace veltrane;
using namespace veltrane::test;
using namespace std::chrono_literals;

class ReadAheadWindowTest : public QObject {
    Q_OBJECT

    TempDir dir_;
    TestSite site_;

    std::unique_ptr<MainWindow> Start() {
        return StartWindow(dir_.Path().string(),
                           {.waitForStartPage = false, .activate = false, .beforeShow = {}});
    }
    static QSpinBox* Box(MainWindow& w) {
        return w.findChild<QSpinBox*>(QStringLiteral("数值框预读章节"));
    }
    static void PressRight(MainWindow& w) {
        QTest::keyPress(w.windowHandle(), Qt::Key_Right);
        QTest::keyRelease(w.windowHandle(), Qt::Key_Right);
    }
    void OpenBook(MainWindow& w) {
        w.SetBookName(Gb("书甲"));
        w.Workflows().SearchBooks();
        w.SearchResults().SelectRow(0);
        QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("按钮确定")), Qt::LeftButton);
        QCOMPARE(w.Workflows().Session().CurrentChapterIndex, 0);
    }
    int ChapterRequests() const {
        int n = 0;
        for (const std::string& target : site_.Targets())
            n += target.find("/c") != std::string::npos ? 1 : 0;
        return n;
    }
    bool ReadAheadSettles(MainWindow& w) {
        return QTest::qWaitFor([&] { return w.Workflows().ChaptersReadAhead().OnItsWay() == 0; },
                               20000);
    }

private slots:
    void initTestCase() {
        const std::string base = site_.Url("/").substr(0, site_.Url("/").size() - 1);
        WriteSiteProfiles(dir_.File("sk.mdb"), {TestProfile(Gb("测试书库"), base)});
        site_.Put("/search", BookRow(Gb("书甲"), Gb("作者甲"), "100", "1"));
        for (int k = 0; k < 20; ++k)
            site_.Slow("/book/1/100/c" + std::to_string(k) + ".html", 200ms);
    }

    // The control sits below the specified two, inside the panel, and starts at the default.
    void controlInTheSettingsPanel() {
        auto window = Start();
        QSpinBox* box = Box(*window);
        QVERIFY(box);
        auto* panel = window->findChild<QGroupBox*>(QStringLiteral("分组框设置"));
        QCOMPARE(box->parentWidget(), panel);
        QVERIFY(panel->rect().contains(box->geometry()));
        auto* label = window->findChild<QLabel*>(QStringLiteral("标签预读章节"));
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("预读章节："));
        QCOMPARE(box->minimum(), 0);
        QCOMPARE(box->maximum(), kMaxReadAheadChapters);
        QCOMPARE(box->value(), kDefaultReadAheadChapters);
        QCOMPARE(window->Workflows().ReadAheadChapters(), kDefaultReadAheadChapters);
        // Nothing is written until the reader changes the value, and db1.mdb gains nothing.
        QVERIFY(!std::filesystem::exists(dir_.File(kReaderIniFile)));
    }

    // A turn after the read-ahead asks nothing for its chapter; the file shows that chapter.
    void turnNeedsNoRequest() {
        MessageBoxWatcher boxes; // the close asks about shelving the book
        auto window = Start();
        OpenBook(*window);
        QVERIFY(ReadAheadSettles(*window));
        QCOMPARE(site_.RequestsFor("/book/1/100/c1.html"), 1);
        PressRight(*window);
        QCOMPARE(window->Workflows().Session().CurrentChapterIndex, 1);
        QCOMPARE(window->ChapterList().SelectedRow(), 1);
        // Chapter 1 was not asked for again (chapter 3 is, for the next turns).
        QCOMPARE(site_.RequestsFor("/book/1/100/c1.html"), 1);
        QCOMPARE(ReadFileBytes(window->ChapterFile()),
                 "<html><body bgcolor=\"\"><h1>" + ChapterTitle("100", 1) + ChapterBody("100", 1) +
                     "</h1></body></html>");
        QVERIFY(window->close());
    }

    // The value survives a new run; 0 turns reading ahead off: every turn asks once, and nothing
    // else is asked.
    void persistsAndZeroTurnsItOff() {
        MessageBoxWatcher boxes; // every close may ask about shelving
        {
            auto window = Start();
            Box(*window)->setValue(5);
            QCOMPARE(window->Workflows().ReadAheadChapters(), 5);
            QVERIFY(window->close());
        }
        QCOMPARE(ReaderIni(dir_.Path().string()).ReadAheadChapters(), 5);
        {
            auto window = Start();
            QCOMPARE(Box(*window)->value(), 5);
            QCOMPARE(window->Workflows().ReadAheadChapters(), 5);
            Box(*window)->setValue(0);
            QVERIFY(window->close());
        }
        auto window = Start();
        QCOMPARE(Box(*window)->value(), 0);
        QCOMPARE(window->Workflows().ReadAheadChapters(), 0);
        const int before = ChapterRequests();
        OpenBook(*window);
        for (int k = 1; k <= 3; ++k) {
            PressRight(*window);
            QCOMPARE(window->Workflows().Session().CurrentChapterIndex, k);
        }
        QTest::qWait(500);
        QCOMPARE(ChapterRequests(), before + 4);
        QCOMPARE(window->Workflows().ChaptersReadAhead().Addresses().size(), size_t(0));
        QVERIFY(window->close());
    }
};

VELTRANE_WIDGET_TEST_MAIN(ReadAheadWindowTest)
#include "read_ahead_window_test.moc"
