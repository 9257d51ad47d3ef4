// A book read end to end in the real window, as a user does it: type the name and release
// Enter, pick the result, open it, move on with the arrow key, shelve it, and in a new run load
// the bookmark. Set VELTRANE_SCREENSHOT_DIR to keep pictures of the screen along the way (run
// under Xvfb for the browser view's content).

#include "reading/reader.h"
#include "reading/reading_fixture.h"
#include "shell/main_window.h"
#include "shell/reader_toolbar.h"
#include "shell_test_support.h"
#include "support/temp_dir.h"
#include "text/codepage.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QWebEngineView>

using namespace veltrane;
using namespace veltrane::test;

namespace {

QString Q(const Text& gb) {
    return TextToQString(gb);
}

} // namespace

class ReadingWindowTest : public QObject {
    Q_OBJECT

    TempDir dir_;
    TestSite site_;

    std::unique_ptr<MainWindow> Start() { return StartWindow(dir_.Path().string()); }
    int Shown(MainWindow& w) { return w.Workflows().Session().CurrentChapterIndex; }
    static void PressRight(MainWindow& w) {
        QTest::keyPress(w.windowHandle(), Qt::Key_Right);
        QTest::keyRelease(w.windowHandle(), Qt::Key_Right);
    }

private slots:
    void initTestCase() {
        const std::string base = site_.Url("/").substr(0, site_.Url("/").size() - 1);
        WriteSiteProfiles(dir_.File("sk.mdb"), {TestProfile(Gb("测试书库"), base)});
        site_.Put("/search", BookRow(Gb("书甲"), Gb("作者甲"), "100", "1") +
                                 BookRow(Gb("书甲外传"), Gb("作者乙"), "200", "2"));
    }

    void searchOpenNextAndBookmark() {
        auto window = Start();
        Screenshot(*window, "1-start");
        MessageBoxWatcher boxes;
        auto* name = window->findChild<QLineEdit*>(QStringLiteral("编辑框书名"));
        // Typed as an input method would commit it: QTest has no keys for Chinese characters.
        name->setFocus();
        name->insert(QStringLiteral("书甲"));
        QCOMPARE(name->text(), QStringLiteral("书甲"));
        QTest::keyClick(name, Qt::Key_Return);
        QVERIFY(window->IsPanelVisible(Panel::SearchResults));
        auto* results = window->findChild<QTreeView*>(QStringLiteral("超级列表框搜索结果"));
        QCOMPARE(results->model()->rowCount(), 2);
        QCOMPARE(ShownText(*results, 1, 0), QStringLiteral("书甲外传"));
        QCOMPARE(ShownText(*results, 1, 1), QStringLiteral("作者乙"));
        Screenshot(*window, "2-results");
        const QRect row0 = RowRect(*results, 0);
        QTest::mouseClick(results->viewport(), Qt::LeftButton, {}, row0.center());
        QCOMPARE(window->SearchResults().SelectedRow(), 0);
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("按钮确定")),
                          Qt::LeftButton);
        QVERIFY(!window->IsPanelVisible(Panel::SearchResults));
        QCOMPARE(window->ChapterList().RowCount(), 20);
        QCOMPARE(Q(window->ChapterList().CellText(3, 0)), Q(ChapterTitle("100", 3)));
        auto* browser = window->findChild<QWebEngineView*>(QStringLiteral("超文本浏览框1"));
        QVERIFY(WaitForPageText(*browser, Q(ChapterTitle("100", 0))));

        PressRight(*window);
        QCOMPARE(Shown(*window), 1);
        QVERIFY(WaitForPageText(*browser, Q(ChapterTitle("100", 1))));
        Screenshot(*window, "3-chapter");
        window->OnToolbarCommand(8);
        Screenshot(*window, "3-settings");
        window->OnToolbarCommand(8);

        auto* toolbar = window->findChild<ReaderToolbar*>(QStringLiteral("工具条1"));
        QTest::mouseClick(toolbar->widgetForAction(toolbar->Entry(2)), Qt::LeftButton);
        QCOMPARE(boxes.Take(), QStringList{QStringLiteral("提示|添加成功")});
        PressRight(*window);
        QCOMPARE(Shown(*window), 2);
        const auto records = ShelfRecords(dir_.File("db1.mdb"));
        QCOMPARE(records.size(), size_t(1));
        QCOMPARE(Q(records[0][3]), Q(ChapterTitle("100", 2)));
        QCOMPARE(records[0][5], Text("2"));
        QTest::mouseClick(toolbar->widgetForAction(toolbar->Entry(0)), Qt::LeftButton);
        QCOMPARE(window->Bookshelf().CellText(0, 2), ChapterTitle("100", 2));
        Screenshot(*window, "4-bookshelf");
        QVERIFY(window->close());
        QVERIFY(boxes.Seen().empty()); // the book is on the shelf: no question
    }

    // A new run: the shelf's entry reopens the book at its saved chapter.
    void loadBookmarkInANewRun() {
        auto window = Start();
        QCOMPARE(window->Bookshelf().RowCount(), 1);
        window->OnToolbarCommand(0);
        auto* shelf = window->findChild<QTreeView*>(QStringLiteral("超级列表框书架"));
        QTest::mouseClick(shelf->viewport(), Qt::LeftButton, {}, RowRect(*shelf, 0).center());
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("按钮载入书签")),
                          Qt::LeftButton);
        QVERIFY(!window->IsPanelVisible(Panel::Bookshelf));
        QCOMPARE(Shown(*window), 2);
        QCOMPARE(window->ChapterList().SelectedRow(), 2);
        QCOMPARE(window->findChild<QLineEdit*>(QStringLiteral("编辑框书名"))->text(),
                 QStringLiteral("书甲"));
        auto* browser = window->findChild<QWebEngineView*>(QStringLiteral("超文本浏览框1"));
        QVERIFY(WaitForPageText(*browser, Q(ChapterTitle("100", 2))));
        // Deleting the entry empties the shelf; closing then asks about the book.
        window->OnToolbarCommand(0);
        shelf->setCurrentIndex(shelf->model()->index(0, 0));
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("按钮删除书签")),
                          Qt::LeftButton);
        QCOMPARE(window->Bookshelf().RowCount(), 0);
        QVERIFY(ShelfRecords(dir_.File("db1.mdb")).empty());
        MessageBoxWatcher boxes;
        QVERIFY(window->close());
        QCOMPARE(boxes.Take(), QStringList{QStringLiteral("提示|不存在此图书，是否加入书架？")});
    }
};

VELTRANE_WIDGET_TEST_MAIN(ReadingWindowTest)
#include "reading_window_test.moc"
