// Reading aloud in the real window, offscreen, over a loopback site, the voice kept in memory by
// the engine's own output: 朗读 in the chapter view's menu, the bar and its names, the sentence
// heard selected in the page, on into the next chapter with the page and the bookmark following,
// pause, a page turned by hand, and the shortcut.

#include "reading/reader.h"
#include "reading/reading_fixture.h"
#include "shell/book/chapter_browser.h"
#include "shell/main_window.h"
#include "shell/shell_test_support.h"
#include "shell/speech/audiobook_export.h"
#include "shell/speech/read_aloud_controls.h"
#include "shell/speech/speech_bar.h"
#include "speech/memory_output.h"
#include "support/temp_dir.h"
#include "text/codepage.h"
#include "tools/demo-site/demo_profile.h"

#include "demo_library.h"
#include "demo_site.h"

#include <QAudioDevice>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMediaDevices>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>

using namespace veltrane;
using namespace veltrane::test;

namespace {

// Chapter k of the test book: a title, three sentences and a line of symbols between them.
Text SpokenPage(int k) {
    const std::string n = std::to_string(k + 1);
    return Gb("<html><head><title>x</title></head><body><h1>第" + n + "章 夜行</h1>" +
              "<div id=\"content\">&nbsp;&nbsp;第" + n + "章的第一句话。他推开门！<br>" +
              "＊＊＊<br>&nbsp;&nbsp;屋里没有人，只有风。</div></body></html>");
}

QString Sentence(int k, int s) {
    const std::string n = std::to_string(k + 1);
    const std::string sentences[] = {"第" + n + "章 夜行", "第" + n + "章的第一句话。",
                                     "他推开门！", "屋里没有人，只有风。"};
    return QString::fromStdString(sentences[s]);
}

} // namespace

class ReadAloudWindowTest : public QObject {
    Q_OBJECT

    TempDir dir_;
    TestSite site_;

    std::unique_ptr<MainWindow> Start() {
        auto window = StartWindow(dir_.Path().string());
        // At the pace of a sound device: a page turn here (drawn in software, offscreen) takes
        // most of a second, within the sound of the next chapter's title.
        window->ReadAloud().Aloud().SetOutput(std::make_unique<MemoryOutput>(1));
        return window;
    }
    static ChapterBrowser& Browser(MainWindow& w) {
        return *w.findChild<ChapterBrowser*>(QStringLiteral("超文本浏览框1"));
    }
    static void OpenBook(MainWindow& w) {
        w.SetBookName(Gb("书甲"));
        w.Workflows().SearchBooks();
        w.SearchResults().SelectRow(0);
        QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("按钮确定")), Qt::LeftButton);
        QVERIFY(WaitForPageText(Browser(w), Sentence(0, 1)));
    }
    // The sentences the page selected, as (chapter, sentence, text selected), in order.
    struct Marks {
        explicit Marks(ReadAloudControls& controls)
            : spy(&controls, &ReadAloudControls::SentenceMarked) {}
        // Waits until sentence s of chapter k has been selected; the text selected for it.
        QString WaitFor(int k, int s) {
            QString found = QStringLiteral("<never marked>");
            (void)QTest::qWaitFor(
                [&] {
                    for (const QList<QVariant>& m : spy)
                        if (m.at(0).toInt() == k && m.at(1).toInt() == s) {
                            found = m.at(2).toString().remove(QChar(0xA0)).trimmed();
                            return true;
                        }
                    return false;
                },
                30000);
            if (found.startsWith(QLatin1Char('<')))
                qWarning() << "marked:" << Order() << spy;
            return found;
        }
        // The sentences selected, as "chapter.sentence", in the order the page selected them.
        QStringList Order() const {
            QStringList order;
            for (const QList<QVariant>& m : spy)
                order << QStringLiteral("%1.%2").arg(m.at(0).toInt()).arg(m.at(1).toInt());
            return order;
        }
        QSignalSpy spy;
    };

    // 朗读 from the chapter view's own menu, opened at `pos`.
    static void ReadFromMenu(MainWindow& w, QPoint pos) {
        emit Browser(w).customContextMenuRequested(pos);
        QMenu* menu = nullptr;
        QVERIFY(QTest::qWaitFor([&] {
            for (QMenu* m : Browser(w).findChildren<QMenu*>())
                if (m->isVisible())
                    menu = m;
            return menu != nullptr;
        }));
        QAction* read = menu->findChild<QAction*>(TextToQString(Gb("朗读")));
        QVERIFY(read);
        QCOMPARE(menu->actions().value(0), read);
        read->trigger();
        menu->close();
    }

private slots:
    void initTestCase() {
        const std::string base = site_.Url("/").substr(0, site_.Url("/").size() - 1);
        WriteSiteProfiles(dir_.File("sk.mdb"), {TestProfile(Gb("测试书库"), base)});
        site_.Put("/search", BookRow(Gb("书甲"), Gb("作者甲"), "100", "1"));
        site_.SetChapterCount("100", 3);
        for (int k = 0; k < 3; ++k)
            site_.Put("/book/1/100/c" + std::to_string(k) + ".html", SpokenPage(k));
    }

    // The bar shows over the page with every control named; each sentence is selected in the
    // page as it is heard, the symbols skipped; the voice goes on into chapter 2 and the page
    // and the bookmark follow it.
    void readsOnIntoTheNextChapterWithTheSentenceHighlighted() {
        MessageBoxWatcher boxes;
        auto window = Start();
        OpenBook(*window);
        window->Workflows().AddToBookshelf();
        Marks marks(window->ReadAloud());
        QSignalSpy entered(&window->ReadAloud().Aloud(), &ReadAloud::ChapterEntered);
        ReadFromMenu(*window, {10, 10});

        SpeechBar& bar = window->ReadAloud().Bar();
        QVERIFY(QTest::qWaitFor([&] { return bar.isVisible(); }));
        QVERIFY(Browser(*window).geometry().contains(bar.geometry().topLeft()));
        for (QWidget* control :
             std::initializer_list<QWidget*>{&bar.PlayPause(), &bar.StopButton(), &bar.Speed(),
                                             &bar.Voice(), &bar.Sleep(), &bar.SleepChapters()})
            QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
        QVERIFY(bar.Voice().findData(QStringLiteral("cmn")) >= 0);

        for (int k = 0; k < 2; ++k)
            for (int s = 0; s < 4; ++s)
                QCOMPARE(marks.WaitFor(k, s), Sentence(k, s));
        QCOMPARE(marks.Order().mid(0, 8),
                 (QStringList{"0.0", "0.1", "0.2", "0.3", "1.0", "1.1", "1.2", "1.3"}));
        QCOMPARE(window->Workflows().Session().CurrentChapterIndex, 1);
        QCOMPARE(window->ChapterList().SelectedRow(), 1);
        // The voice went on into chapter 2 from what was read ahead, without starting again.
        QVERIFY(!entered.isEmpty());
        QCOMPARE(entered.at(0).at(0).toInt(), 1);
        const auto shelf = ShelfRecords(dir_.File("db1.mdb"));
        QCOMPARE(shelf.size(), std::size_t{1});
        QCOMPARE(shelf[0][5], Text("1")); // 章节序号 follows the voice
        QVERIFY(window->close());
    }

    // Pause holds the voice on its sentence; play goes on with the next one. A turn by hand
    // starts the voice on the new chapter from its title.
    void pauseResumesAndATurnByHandStartsAgain() {
        MessageBoxWatcher boxes;
        auto window = Start();
        OpenBook(*window);
        ReadAloudControls& controls = window->ReadAloud();
        Marks marks(controls);
        QTest::keyClick(window->windowHandle(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(marks.WaitFor(0, 1), Sentence(0, 1));
        QTest::mouseClick(&controls.Bar().PlayPause(), Qt::LeftButton);
        QCOMPARE(controls.Aloud().State(), ReadAloudState::Paused);
        const auto marked = controls.Marked();
        QTest::qWait(500);
        QCOMPARE(controls.Marked(), marked);
        QTest::mouseClick(&controls.Bar().PlayPause(), Qt::LeftButton);
        QCOMPARE(controls.Aloud().State(), ReadAloudState::Playing);
        QCOMPARE(marks.WaitFor(0, marked->second + 1), Sentence(0, marked->second + 1));
        QVERIFY(marks.Order().count(QStringLiteral("0.%1").arg(marked->second)) == 1);

        window->Workflows().ShowChapter(2);
        window->ChapterList().SelectRow(2);
        QCOMPARE(marks.WaitFor(2, 0), Sentence(2, 0));
        QTest::mouseClick(&controls.Bar().StopButton(), Qt::LeftButton);
        QCOMPARE(controls.Aloud().State(), ReadAloudState::Stopped);
        QVERIFY(!controls.Bar().isVisible());
        QVERIFY(window->close());
    }

    // "导出有声书…" on the shelf: the selected book spoken by the real veltrane-book into one FLAC
    // file per chapter, the window told when it ended.
    void exportsTheSelectedShelfBookAsAnAudiobook() {
        MessageBoxWatcher boxes;
        auto window = Start();
        OpenBook(*window);
        window->Workflows().AddToBookshelf();
        window->Bookshelf().SelectRow(0);
        QAction* action = window->findChild<QAction*>(TextToQString(Gb("导出有声书")));
        QVERIFY(action);
        QCOMPARE(action->text(), TextToQString(Gb("导出有声书…")));
        AudiobookExport& audiobook = window->Audiobook();
        audiobook.SetProgram(QStringLiteral(VELTRANE_BOOK_TOOL));
        QSignalSpy finished(&audiobook, &AudiobookExport::Finished);
        const QString out = QString::fromStdString(dir_.File("audiobook"));
        audiobook.ExportSelected(out, QStringLiteral("1-2"));
        QVERIFY(finished.wait(60000));
        QCOMPARE(finished.at(0).at(0).toInt(), 0);
        QCOMPARE(QDir(out).entryList(QDir::Files),
                 (QStringList{TextToQString(Gb("0001 第1章 夜行.flac")),
                              TextToQString(Gb("0002 第2章 夜行.flac"))}));
        QVERIFY(QTest::qWaitFor([&] {
            for (const MessageBoxWatcher::Shown& box : boxes.Seen())
                if (box.text == TextToQString(Gb("有声书已导出到 ")) + out)
                    return true;
            return false;
        }));
        QVERIFY(window->close());
    }

    // With no sound device the bar says so, once, and nothing is read.
    void withoutASoundDeviceTheBarSaysSo() {
        if (!QMediaDevices::defaultAudioOutput().isNull())
            QSKIP("this machine has a sound device");
        MessageBoxWatcher boxes;
        auto window = StartWindow(dir_.Path().string());
        OpenBook(*window);
        ReadAloudControls& controls = window->ReadAloud();
        QSignalSpy problems(&controls.Aloud(), &ReadAloud::Problem);
        controls.StartFromPage();
        QVERIFY(problems.wait(10000));
        controls.StartFromPage();
        QTest::qWait(500);
        QCOMPARE(problems.size(), 1);
        QCOMPARE(controls.Aloud().State(), ReadAloudState::Stopped);
        QLabel* notice = controls.Bar().findChild<QLabel*>(TextToQString(Gb("朗读提示")));
        QVERIFY(notice && notice->isVisible());
        QCOMPARE(notice->text(), problems.at(0).at(0).toString());
        QVERIFY(window->close());
    }

    // On the demo site: 朗读 from the last line of chapter 1 reads it and goes on into chapter 2,
    // the sentence highlighted there. With VELTRANE_SCREENSHOT_DIR set (under an X server) the
    // window is saved as read-aloud-demo.png while chapter 2 is read.
    void readsTheDemoSiteOnIntoChapterTwo() {
        MessageBoxWatcher boxes;
        LoopbackServer demo([](const HttpRequest& r) { return demo::HandleDemoRequest(r); });
        std::string base = demo.Url("/");
        base.pop_back();
        TempDir dir;
        QVERIFY(WriteDemoSiteDatabase(dir.File("sk.mdb"), base));
        auto window = StartWindow(dir.Path().string());
        window->ReadAloud().Aloud().SetOutput(std::make_unique<MemoryOutput>(1));
        const demo::DemoBook& book = demo::DemoBooks().front();
        window->SetBookName(Gb(book.title));
        window->Workflows().SearchBooks();
        window->SearchResults().SelectRow(0);
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("按钮确定")),
                          Qt::LeftButton);
        const std::vector<std::string> lines = demo::ChapterParagraphs(book, 1);
        QVERIFY(WaitForPageText(Browser(*window), QString::fromStdString(lines.back()).left(8)));

        // The page is brought to its place (the top) as it loads: scroll down after that.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return EvaluateInPage(
                           Browser(*window),
                           QStringLiteral("window.scrollTo(0, document.body.scrollHeight);"
                                          "window.scrollY"))
                           .toInt() > 1000;
            },
            10000));
        QTest::qWait(300);
        QVERIFY(EvaluateInPage(Browser(*window), QStringLiteral("window.scrollY")).toInt() > 1000);
        Marks marks(window->ReadAloud());
        ReadFromMenu(*window, {20, Browser(*window).height() - 40});
        QVERIFY(QTest::qWaitFor([&] { return marks.spy.size() > 0; }, 30000));
        QCOMPARE(marks.spy.at(0).at(0).toInt(), 0);
        QVERIFY2(marks.spy.at(0).at(1).toInt() > 10, "started near the chapter's end");
        const QString heading = QString::fromStdString(demo::ChapterHeading(book, 2));
        const QString second = marks.WaitFor(1, 1);
        QVERIFY2(!second.startsWith(QLatin1Char('<')), qPrintable(second));
        QVERIFY(QString::fromStdString(demo::ChapterParagraphs(book, 2).front()).contains(second));
        QCOMPARE(window->Workflows().Session().CurrentChapterIndex, 1);
        QVERIFY(WaitForPageText(Browser(*window), heading));
        Screenshot(*window, "read-aloud-demo");
        QVERIFY(window->close());
    }
};

VELTRANE_WIDGET_TEST_MAIN(ReadAloudWindowTest)
#include "read_aloud_window_test.moc"
