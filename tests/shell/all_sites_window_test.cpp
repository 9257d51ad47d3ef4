// "全部书库" in the real window: the item after the profiles, results shown as each site answers
// under the line that counts them, one row for a book two sites carry, opened and read from its
// first site; a new search and closing the window stop a running one. Set
// VELTRANE_SCREENSHOT_DIR to keep a picture of the results panel mid-search.

#include "reading/reader.h"
#include "reading/reading_fixture.h"
#include "shell/main_window.h"
#include "shell/reader_toolbar.h"
#include "shell/search/search_progress_strip.h"
#include "shell_test_support.h"
#include "support/temp_dir.h"
#include "text/codepage.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <QWebEngineView>

using namespace veltrane;
using namespace veltrane::test;
using namespace std::chrono_literals;

namespace {

QString Q(const Text& gb) {
    return TextToQString(gb);
}

std::string Base(const TestSite& site) {
    const std::string url = site.Url("/");
    return url.substr(0, url.size() - 1);
}

} // namespace

class AllSitesWindowTest : public QObject {
    Q_OBJECT

    TempDir dir_;
    TestSite first_, second_, slow_;

    std::unique_ptr<MainWindow> Start(const std::string& directory) {
        return StartWindow(directory);
    }
    static QComboBox& Sites(MainWindow& w) {
        return *w.findChild<QComboBox*>(QStringLiteral("组合框1"));
    }
    static void SearchFor(MainWindow& w, const QString& keyword) {
        auto* name = w.findChild<QLineEdit*>(QStringLiteral("编辑框书名"));
        name->setFocus();
        name->setText(keyword);
        QTest::keyClick(name, Qt::Key_Return);
    }
    static QString ProgressLine(MainWindow& w) {
        return w.findChild<SearchProgressStrip*>()->Line();
    }

private slots:
    void initTestCase() {
        WriteSiteProfiles(dir_.File("sk.mdb"), {TestProfile(Gb("甲站"), Base(first_)),
                                                TestProfile(Gb("乙站"), Base(second_)),
                                                TestProfile(Gb("慢站"), Base(slow_))});
        first_.Put("/search", BookRow(Gb("剑歌"), Gb("南山"), "100", "1"));
        second_.Put("/search", BookRow(Gb("剑歌"), Gb("南山"), "300", "2") +
                                   BookRow(Gb("剑歌外传"), Gb("北海"), "301", "2"));
        slow_.Put("/search", BookRow(Gb("长剑歌"), Gb("西岭"), "500", "5"), 1500ms);
    }

    void theItemFollowsTheProfilesOnlyWhenThereAreTwo() {
        MessageBoxWatcher boxes;
        auto window = Start(dir_.Path().string());
        QComboBox& sites = Sites(*window);
        QCOMPARE(sites.count(), 4);
        QCOMPARE(sites.itemText(2), QStringLiteral("慢站"));
        QCOMPARE(sites.itemText(3), QStringLiteral("全部书库"));
        QCOMPARE(sites.currentIndex(), 0);
        window->close();

        TempDir single;
        WriteSiteProfiles(single.File("sk.mdb"), {TestProfile(Gb("甲站"), Base(first_))});
        auto alone = Start(single.Path().string());
        QCOMPARE(Sites(*alone).count(), 1);
        alone->close();
    }

    void resultsArriveMergedAndTheBookOpensFromItsFirstSite() {
        auto window = Start(dir_.Path().string());
        MessageBoxWatcher boxes;
        Sites(*window).setCurrentIndex(3);
        SearchFor(*window, QStringLiteral("剑歌"));
        QVERIFY(window->IsPanelVisible(Panel::SearchResults));
        auto* results = window->findChild<QTreeView*>(QStringLiteral("超级列表框搜索结果"));
        auto* stop = window->findChild<QPushButton*>(QStringLiteral("按钮停止搜索"));

        // Mid-search: the two quick sites have answered, the slow one not yet.
        QVERIFY(QTest::qWaitFor(
            [&] { return ProgressLine(*window) == QStringLiteral("已搜索 2/3 个书库，找到 2 本"); },
            5000));
        QVERIFY(stop->isVisible());
        QCOMPARE(results->model()->rowCount(), 2);
        QCOMPARE(ShownText(*results, 0, 0), QStringLiteral("剑歌"));
        QCOMPARE(ShownText(*results, 0, 2), QStringLiteral("甲站 等 2 个"));
        QCOMPARE(ShownText(*results, 1, 2), QStringLiteral("乙站"));
        Screenshot(*window, "all-sites-mid-search");

        QVERIFY(QTest::qWaitFor(
            [&] { return ProgressLine(*window) == QStringLiteral("已搜索 3/3 个书库，找到 3 本"); },
            10000));
        QVERIFY(!stop->isVisible());
        // Each site's outcome is a hover away, in the order the sites answered.
        const QString details =
            window->findChild<QLabel*>(QStringLiteral("标签搜索进度"))->toolTip();
        QVERIFY2(details.endsWith(QStringLiteral("慢站：找到 1 本")), qPrintable(details));
        QVERIFY2(details.contains(QStringLiteral("甲站：找到 1 本")), qPrintable(details));
        QCOMPARE(ShownText(*results, 1, 0), QStringLiteral("剑歌外传")); // prefix before contains
        QCOMPARE(ShownText(*results, 2, 0), QStringLiteral("长剑歌"));
        // The pointer on a row names every site that has the book.
        for (const auto& [row, sites] :
             {std::pair{0, QStringLiteral("甲站、乙站")}, std::pair{2, QStringLiteral("慢站")}}) {
            const QPoint at = RowRect(*results, row).center();
            QHelpEvent help(QEvent::ToolTip, at, results->viewport()->mapToGlobal(at));
            QApplication::sendEvent(results->viewport(), &help);
            QCOMPARE(QToolTip::text(), sites);
        }

        // Row 0 opens from 甲站, the first of its sites, and reads as a one-site open. The chooser
        // stays on 全部书库: the next search covers every site again.
        window->SearchResults().SelectRow(0);
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("按钮确定")),
                          Qt::LeftButton);
        QVERIFY(!window->IsPanelVisible(Panel::SearchResults));
        QCOMPARE(Sites(*window).currentText(), QStringLiteral("全部书库"));
        QCOMPARE(Q(window->Workflows().Session().CurrentSiteName), QStringLiteral("甲站"));
        QCOMPARE(window->ChapterList().RowCount(), 20);
        auto* browser = window->findChild<QWebEngineView*>(QStringLiteral("超文本浏览框1"));
        QVERIFY(WaitForPageText(*browser, Q(ChapterTitle("100", 0))));
        window->Workflows().NextChapter();
        QVERIFY(WaitForPageText(*browser, Q(ChapterTitle("100", 1))));

        auto* toolbar = window->findChild<ReaderToolbar*>(QStringLiteral("工具条1"));
        QTest::mouseClick(toolbar->widgetForAction(toolbar->Entry(2)), Qt::LeftButton);
        QCOMPARE(boxes.Take(), QStringList{QStringLiteral("提示|添加成功")});
        const auto records = ShelfRecords(dir_.File("db1.mdb"));
        QCOMPARE(records.size(), size_t(1));
        QCOMPARE(Q(records[0][6]), QStringLiteral("甲站"));
        QCOMPARE(records[0][2], Text("100"));

        // After a 全部书库 result was opened, the next search still asks every site, the slow
        // one too, and the open book stays where it is.
        const auto slowSearches = [this] {
            int n = 0;
            for (const std::string& target : slow_.Targets())
                n += target.starts_with("/search") ? 1 : 0;
            return n;
        };
        const int searchesBefore = slowSearches();
        SearchFor(*window, QStringLiteral("剑歌"));
        QVERIFY(QTest::qWaitFor(
            [&] { return ProgressLine(*window) == QStringLiteral("已搜索 3/3 个书库，找到 3 本"); },
            10000));
        QCOMPARE(slowSearches(), searchesBefore + 1);
        QCOMPARE(Q(window->Workflows().Session().CurrentSiteName), QStringLiteral("甲站"));
        window->close();
    }

    // The book shelved above goes on from 乙站, picked from the chapter list's 换源: no chapter
    // there has the same title, so the same position opens and the reader is told.
    void switchingSiteMovesTheShelvedBook() {
        auto window = Start(dir_.Path().string());
        MessageBoxWatcher boxes;
        window->Bookshelf().SelectRow(0);
        window->Workflows().LoadBookmark();
        QCOMPARE(window->Workflows().Session().CurrentChapterIndex, 1);
        QString offered;
        // The dialog opens once the other sites are read; it is answered when it shows.
        QTimer answer;
        connect(&answer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            answer.stop();
            offered = dialog->comboBoxItems().join('|');
            dialog->accept();
        });
        answer.start(50);
        auto* menu = window->findChild<QMenu*>(QStringLiteral("菜单换源"));
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("换源"));
        menu->actions().first()->trigger();
        QCOMPARE(offered, Q(Gb("乙站  ") + ChapterTitle("300", 19) + Gb("（共 20 章）")));
        QCOMPARE(Sites(*window).currentText(), QStringLiteral("乙站"));
        QCOMPARE(window->Workflows().Session().CurrentChapterIndex, 1);
        QCOMPARE(boxes.Take().size(), 1);
        const auto records = ShelfRecords(dir_.File("db1.mdb"));
        QCOMPARE(records.size(), size_t(1));
        QCOMPARE(Q(records[0][6]), QStringLiteral("乙站"));
        QCOMPARE(records[0][2], Text("300"));
        QCOMPARE(records[0][5], Text("1"));
        auto* browser = window->findChild<QWebEngineView*>(QStringLiteral("超文本浏览框1"));
        QVERIFY(WaitForPageText(*browser, Q(ChapterTitle("300", 1))));
        window->close();
    }

    void aNewSearchOrClosingStopsARunningOne() {
        auto window = Start(dir_.Path().string());
        MessageBoxWatcher boxes;
        Sites(*window).setCurrentIndex(3);
        SearchFor(*window, QStringLiteral("剑歌"));
        QVERIFY(
            QTest::qWaitFor([&] { return ProgressLine(*window).startsWith("已搜索 2/3"); }, 5000));
        // A one-site search on 甲站 takes the list; the slow site's late answer lands nowhere.
        Sites(*window).setCurrentIndex(0);
        SearchFor(*window, QStringLiteral("剑歌"));
        QVERIFY(!window->findChild<SearchProgressStrip*>()->isVisible());
        QTest::qWait(2000);
        QCOMPARE(window->SearchResults().RowCount(), 1);
        QCOMPARE(Q(window->SearchResults().CellText(0, 2)), QString());

        Sites(*window).setCurrentIndex(3);
        SearchFor(*window, QStringLiteral("剑歌"));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(window->close());
        QVERIFY(clock.elapsed() < 1000);
        // Whatever had landed by the close stays as it was: no answer lands afterwards.
        const QString atClose = ProgressLine(*window);
        QVERIFY(!atClose.startsWith("已搜索 3/3"));
        QTest::qWait(2000); // the slow answer comes back to a closed window
        QCOMPARE(ProgressLine(*window), atClose);
    }
};

VELTRANE_WIDGET_TEST_MAIN(AllSitesWindowTest)
#include "all_sites_window_test.moc"
