// Search inside the open book in the real window: a book downloaded from the shelf is indexed as
// it is stored; Ctrl+Shift+F opens "全书搜索", results come with their titles and marked snippets,
// and opening one shows its chapter scrolled to the words. A book not downloaded says how much was
// searched and downloads the rest on request. Set VELTRANE_SCREENSHOT_DIR for pictures.

#include "reading/book/book_search.h"
#include "reading/reading_fixture.h"
#include "shell/book/book_search_controls.h"
#include "shell/book/book_search_dialog.h"
#include "shell/main_window.h"
#include "shell/shelf/download_strip.h"
#include "shell_test_support.h"
#include "support/temp_dir.h"
#include "text/codepage.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeView>
#include <QWebEngineView>

using namespace veltrane;
using namespace veltrane::test;

namespace {

// A long chapter whose words sit far down the page, so opening the result must scroll to them.
Text FarDownChapter(const char* title, const char* words) {
    Text page = "<html><body><h1>" + Gb(title) + "</h1><div id=\"content\">";
    for (int i = 0; i < 200; ++i)
        page += Gb("山风吹过林梢，远处传来钟声。<br>");
    return page + Gb(words) + "</div></body></html>";
}

} // namespace

class BookSearchWindowTest : public QObject {
    Q_OBJECT

    TempDir dir_;
    TestSite site_;

    static QWebEngineView& Browser(MainWindow& w) {
        return *w.findChild<QWebEngineView*>(QStringLiteral("超文本浏览框1"));
    }
    static BookSearchDialog& Search(MainWindow& w, const QString& words) {
        // The window's key opens the dialog; once open, the reader types the next words there.
        if (!w.BookSearching().Dialog() || !w.BookSearching().Dialog()->isVisible()) {
            // A box answered during the download may have left no window active.
            w.activateWindow();
            if (!QTest::qWaitForWindowActive(&w))
                qFatal("the window did not become active");
            QTest::keyClick(w.windowHandle(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        }
        BookSearchDialog* dialog = w.BookSearching().Dialog();
        if (!dialog || !dialog->isVisible())
            qFatal("Ctrl+Shift+F opened no 全书搜索 dialog");
        dialog->Words().setText(words);
        QTest::keyClick(&dialog->Words(), Qt::Key_Return);
        return *dialog;
    }
    static bool WaitForEnd(BookSearchDialog& dialog) {
        return QTest::qWaitFor(
            [&] { return dialog.Status().text().startsWith(QStringLiteral("找到")); }, 20000);
    }
    static QList<int> Chapters(BookSearchDialog& dialog) {
        QList<int> chapters;
        for (int row = 0; row < dialog.Results().count(); ++row)
            chapters << dialog.Results().item(row)->data(Qt::UserRole).toInt();
        return chapters;
    }

private slots:
    void initTestCase() {
        const std::string base = site_.Url("/").substr(0, site_.Url("/").size() - 1);
        WriteSiteProfiles(dir_.File("sk.mdb"), {TestProfile(Gb("测试书库"), base)});
        AddShelfRecord(dir_.File("db1.mdb"),
                       {Gb("书甲"), Gb("作者甲"), "100", "", "1", "0", Gb("测试书库")});
        site_.SetChapterCount("100", 20);
        site_.Put("/book/1/100/c5.html",
                  FarDownChapter("第6章 风起100", "他们走进了藏经阁，阁中一片寂静。"));
        // Traditional script on the site: the simplified words find it.
        site_.Put("/book/1/100/c12.html",
                  FarDownChapter("第13章 风起100", "再入藏經閣，取出一卷古書。"));
        site_.SetChapterCount("200", 30);
        site_.Put("/search", BookRow(Gb("书乙"), Gb("作者乙"), "200", "1"));
    }

    void aDownloadedBookIsSearchedAndAResultOpensAtTheWords() {
        auto window = StartWindow(dir_.Path().string(), {.activate = true, .beforeShow = {}});
        MessageBoxWatcher boxes;
        window->OnToolbarCommand(0); // the shelf
        window->Bookshelf().SelectRow(0);
        window->findChild<QAction*>(QStringLiteral("菜单下载全书"))->trigger();
        QVERIFY(QTest::qWaitFor([&] { return boxes.Seen().size() == 1; }, 60000));
        QCOMPARE(boxes.Take(), QStringList{QStringLiteral("提示|《书甲》下载完成，共 20 章。")});
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("按钮载入书签")),
                          Qt::LeftButton);
        QCOMPARE(window->ChapterList().RowCount(), 20);
        QVERIFY(WaitForPageText(Browser(*window), TextToQString(ChapterTitle("100", 0))));

        BookSearchDialog& dialog = Search(*window, QStringLiteral("藏经阁"));
        QVERIFY(WaitForEnd(dialog));
        QCOMPARE(Chapters(dialog), (QList<int>{5, 12}));
        QCOMPARE(dialog.Status().text(), QStringLiteral("找到 2 章（已搜索全部 20 章）"));
        QVERIFY(dialog.DownloadButton().isHidden());
        QCOMPARE(dialog.Results().item(1)->text(), QStringLiteral("第13章 风起100"));
        const QString snippet = dialog.Results().item(1)->data(Qt::UserRole + 1).toString();
        QVERIFY2(snippet.contains(QStringLiteral(">藏经阁</span>")), qPrintable(snippet));
        Screenshot(dialog, "book-search-results");

        // A two-character word.
        Search(*window, QStringLiteral("古书"));
        QVERIFY(WaitForEnd(dialog));
        QCOMPARE(Chapters(dialog), QList<int>{12});

        // Opened: chapter 13, scrolled down to the words, which the page marks.
        QSignalSpy shown(&window->BookSearching(), &BookSearchControls::ResultShown);
        dialog.Results().setCurrentRow(0);
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("按钮打开搜索结果")),
                          Qt::LeftButton);
        QVERIFY(shown.wait(20000));
        QCOMPARE(shown.takeFirst().at(0).toBool(), true);
        QCOMPARE(window->ChapterList().SelectedRow(), 12);
        QVERIFY(WaitForPageText(Browser(*window), QStringLiteral("再入藏經閣")));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return EvaluateInPage(Browser(*window), QStringLiteral("window.scrollY")).toInt() >
                       0;
            },
            10000));
        Screenshot(*window, "book-search-opened");
    }

    void aBookNotDownloadedSaysSoAndDownloadsTheRest() {
        auto window = StartWindow(dir_.Path().string(), {.activate = true, .beforeShow = {}});
        MessageBoxWatcher boxes;
        window->SetBookName(Gb("书乙"));
        window->Workflows().SearchBooks();
        window->SearchResults().SelectRow(0);
        window->Workflows().OpenSelectedBook();
        QCOMPARE(window->ChapterList().RowCount(), 30);

        BookSearchDialog& dialog = Search(*window, QStringLiteral("第二段"));
        QVERIFY(WaitForEnd(dialog));
        QCOMPARE(dialog.Results().count(), 0);
        QCOMPARE(dialog.Status().text(),
                 QStringLiteral("找到 0 章（已搜索 0 章，共 30 章；其余章节尚未下载）"));
        QVERIFY(dialog.DownloadButton().isVisible());
        QTest::mouseClick(&dialog.DownloadButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return boxes.Seen().size() == 1; }, 60000));
        QCOMPARE(boxes.Take(), QStringList{QStringLiteral("提示|《书乙》下载完成，共 30 章。")});

        Search(*window, QStringLiteral("第二段"));
        QVERIFY(WaitForEnd(dialog));
        QCOMPARE(dialog.Results().count(), 30);
        QCOMPARE(dialog.Status().text(), QStringLiteral("找到 30 章（已搜索全部 30 章）"));
        QVERIFY(dialog.DownloadButton().isHidden());
    }
};

VELTRANE_WIDGET_TEST_MAIN(BookSearchWindowTest)
#include "book_search_window_test.moc"
