// The shelf's update checks in the real window, offscreen: the background check after the window
// shows (and none on a restart within half an hour), the column "更新" and its tooltip, the
// context-menu items "检查更新" and "更新下载", against a loopback site that gains two chapters
// and a placeholder.

#include "reading/preferences/reader_ini.h"
#include "reading/reading_fixture.h"
#include "reading/shelf/shelf_updates.h"
#include "shell/main_window.h"
#include "shell_test_support.h"
#include "store/book_store.h"
#include "store/db_probe.h"
#include "support/temp_dir.h"
#include "text/codepage.h"

#include <QHelpEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QToolTip>
#include <QTreeView>

#include <ctime>

using namespace veltrane;
using namespace veltrane::test;

class ShelfUpdatesWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<TestSite> site_;

    std::unique_ptr<MainWindow> Start() {
        auto window = StartWindow(dir_->Path().string());
        window->OnToolbarCommand(0); // the shelf
        return window;
    }
    static QTreeView& Shelf(MainWindow& w) {
        return *w.findChild<QTreeView*>(QStringLiteral("超级列表框书架"));
    }
    static QAction* RightClickAction(MainWindow& w, int row, const QString& text) {
        QTreeView& shelf = Shelf(w);
        const QPoint at = shelf.viewport()->mapTo(&w, RowRect(shelf, row).center());
        QTest::mouseClick(w.windowHandle(), Qt::RightButton, {}, at);
        QMenu* menu = WaitForPopupMenu();
        if (!menu)
            return nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }
    int CatalogueRequests() const { return site_->RequestsFor("/book/1/100/index.html"); }

private slots:
    void init() {
        dir_ = std::make_unique<TempDir>();
        site_ = std::make_unique<TestSite>();
        const std::string base = site_->Url("/").substr(0, site_->Url("/").size() - 1);
        SiteProfile profile = TestProfile(Gb("测试书库"), base);
        profile.placeholderPattern = Gb("手打中");
        WriteSiteProfiles(dir_->File("sk.mdb"), {profile});
        AddShelfRecord(dir_->File("db1.mdb"), {Gb("书甲"), Gb("作者甲"), "100",
                                               ChapterTitle("100", 9), "1", "9", Gb("测试书库")});
        site_->SetChapterCount("100", 10);
    }
    void cleanup() {
        site_.reset();
        dir_.reset();
    }

    void theShelfShowsNewChaptersAndPlaceholdersAndUpdatesTheCopy() {
        auto window = Start();
        QTreeView& shelf = Shelf(*window);
        // The background check after the first show: nothing new yet.
        QVERIFY(QTest::qWaitFor([&] { return CatalogueRequests() == 1; }, 10000));
        QVERIFY(QTest::qWaitFor([&] { return !window->Updates().Checking(); }, 10000));
        QCOMPARE(shelf.model()->columnCount(), 5);
        QCOMPARE(shelf.model()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("更新"));
        QCOMPARE(ShownText(shelf, 0, 4), QString());

        // Two chapters and a placeholder later, checked from the menu.
        site_->SetChapterCount("100", 13);
        site_->Put("/book/1/100/c12.html",
                   Gb("<h1>第13章</h1><div id=\"content\">手打中，请稍后</div>"));
        QSignalSpy finished(&window->Updates(), &ShelfUpdates::CheckFinished);
        QAction* check = RightClickAction(*window, 0, QStringLiteral("检查更新"));
        QVERIFY(check);
        check->trigger();
        QApplication::activePopupWidget()->close();
        QVERIFY(finished.wait(10000));
        QCOMPARE(ShownText(shelf, 0, 4), QStringLiteral("2 章新 1 章待更新"));
        // The specified columns are as they were.
        QCOMPARE(ShownText(shelf, 0, 0), QStringLiteral("书甲"));
        QCOMPARE(ShownText(shelf, 0, 2), TextToQString(ChapterTitle("100", 9)));
        QCOMPARE(ShownText(shelf, 0, 3), QStringLiteral("测试书库"));

        // The newest chapter's title as the row's tooltip.
        const QPoint at = RowRect(shelf, 0).center();
        QHelpEvent help(QEvent::ToolTip, at, shelf.viewport()->mapToGlobal(at));
        QApplication::sendEvent(shelf.viewport(), &help);
        QCOMPARE(QToolTip::text(), TextToQString(ChapterTitle("100", 12)));

        // "更新下载": the copy gets both real chapters.
        MessageBoxWatcher boxes;
        QAction* update = RightClickAction(*window, 0, QStringLiteral("更新下载"));
        QVERIFY(update);
        update->trigger();
        QApplication::activePopupWidget()->close();
        QVERIFY(QTest::qWaitFor([&] { return boxes.Seen().size() == 1; }, 30000));
        QCOMPARE(boxes.Take(), QStringList{QStringLiteral("提示|《书甲》下载完成，共 13 章。")});
        BookStore books;
        QVERIFY(books.Open(dir_->File("books.db")));
        const std::optional<OfflineBook> copy = books.LoadBook(Gb("测试书库"), Gb("书甲"));
        QVERIFY(copy && copy->chapters.size() == 13);
        QCOMPARE(copy->chapters[10].body, ChapterBody("100", 10));
        QCOMPARE(copy->chapters[11].body, ChapterBody("100", 11));
    }

    void aRestartWithinHalfAnHourDoesNotCheckAgain() {
        {
            auto window = Start();
            QVERIFY(QTest::qWaitFor([&] { return CatalogueRequests() == 1; }, 10000));
            QVERIFY(QTest::qWaitFor([&] { return !window->Updates().Checking(); }, 10000));
        }
        auto again = Start();
        QTest::qWait(500);
        QCOMPARE(CatalogueRequests(), 1);
        // Asked for, it checks.
        again->Updates().CheckWholeShelf();
        QVERIFY(QTest::qWaitFor([&] { return CatalogueRequests() == 2; }, 10000));
    }

    // "启动时检查书架更新": on unless turned off; off, a start asks the site nothing. The choice
    // is the reader's own (reader.ini), and db1.mdb stays as it was.
    void theCheckAtStartCanBeTurnedOff() {
        const std::string shelfBefore = ReadFileBytes(dir_->File("db1.mdb"));
        {
            auto window = Start();
            QAction* item = RightClickAction(*window, 0, QStringLiteral("启动时检查书架更新"));
            QVERIFY(item && item->isCheckable());
            QVERIFY(item->isChecked());
            item->trigger();
            QApplication::activePopupWidget()->close();
            QVERIFY(QTest::qWaitFor([&] { return !window->Updates().Checking(); }, 10000));
        }
        QVERIFY(!ReaderIni(dir_->Path().string()).CheckShelfAtStart());
        // A start where a check would be due: none is made.
        QVERIFY(Execute(dir_->File("books.db"), "DELETE FROM shelf_check_runs"));
        const std::size_t requestsBefore = site_->Requests().size();
        {
            auto window = Start();
            QTest::qWait(1000);
            QCOMPARE(site_->Requests().size(), requestsBefore);
            QAction* item = RightClickAction(*window, 0, QStringLiteral("启动时检查书架更新"));
            QVERIFY(item && !item->isChecked());
            item->trigger(); // on again
            QApplication::activePopupWidget()->close();
        }
        auto again = Start();
        QVERIFY(QTest::qWaitFor([&] { return site_->Requests().size() > requestsBefore; }, 10000));
        QVERIFY(QTest::qWaitFor([&] { return !again->Updates().Checking(); }, 10000));
        QVERIFY(ReadFileBytes(dir_->File("db1.mdb")) == shelfBefore);
    }

    // "有更新的书排在前面": off by default, the table's order; on, the books with news first, each
    // group in the table's order; kept in reader.ini for the next run, not in db1.mdb.
    void booksWithNewsComeFirstOnlyWhenTurnedOn() {
        const Text site = Gb("测试书库");
        for (const char* name : {"书乙", "书丙", "书丁"})
            AddShelfRecord(dir_->File("db1.mdb"), {Gb(name), {}, "100", {}, "1", "0", site});
        {
            ShelfUpdateStore updates;
            QVERIFY(updates.Open(dir_->File("books.db")));
            for (const char* name : {"书丙", "书丁"}) {
                ShelfCheck check;
                check.siteName = site;
                check.bookName = Gb(name);
                check.newChapters = 2;
                QVERIFY(updates.SaveCheck(check));
            }
            // Checked a moment ago: no check runs by itself to change the news.
            QVERIFY(updates.SetLastShelfCheck(static_cast<long long>(std::time(nullptr))));
        }
        const QStringList tableOrder{QStringLiteral("书甲"), QStringLiteral("书乙"),
                                     QStringLiteral("书丙"), QStringLiteral("书丁")};
        const QStringList newsFirst{QStringLiteral("书丙"), QStringLiteral("书丁"),
                                    QStringLiteral("书甲"), QStringLiteral("书乙")};
        const std::string db1 = ReadFileBytes(dir_->File("db1.mdb"));
        {
            auto window = Start();
            QTreeView& shelf = Shelf(*window);
            QVERIFY(QTest::qWaitFor([&] { return shelf.model()->rowCount() == 4; }, 10000));
            QCOMPARE(Names(shelf), tableOrder);
            QCOMPARE(ShownText(shelf, 2, 4), QStringLiteral("2 章新"));
            QAction* item = RightClickAction(*window, 1, QStringLiteral("有更新的书排在前面"));
            QVERIFY(item);
            QVERIFY(item->isCheckable() && !item->isChecked());
            item->trigger();
            QApplication::activePopupWidget()->close();
            QCOMPARE(Names(shelf), newsFirst);
            // The selected book stays selected where it now stands, its column with it.
            QCOMPARE(window->Bookshelf().SelectedRow(), 3);
            QCOMPARE(ShownText(shelf, 0, 4), QStringLiteral("2 章新"));
            QCOMPARE(ShownText(shelf, 2, 4), QString());
            // The shelf's buttons act on the row as shown.
            QCOMPARE(window->Workflows().ShelfListed()[0].bookName, Gb("书丙"));
        }
        QCOMPARE(ReadFileBytes(dir_->File("db1.mdb")), db1);
        {
            auto window = Start();
            QTreeView& shelf = Shelf(*window);
            QVERIFY(QTest::qWaitFor([&] { return shelf.model()->rowCount() == 4; }, 10000));
            QCOMPARE(Names(shelf), newsFirst);
            QVERIFY(window->Updates().NewsFirst());
            window->Updates().SetNewsFirst(false);
            QCOMPARE(Names(shelf), tableOrder);
        }
        auto window = Start();
        QTreeView& shelf = Shelf(*window);
        QVERIFY(QTest::qWaitFor([&] { return shelf.model()->rowCount() == 4; }, 10000));
        QCOMPARE(Names(shelf), tableOrder);
    }

    // A placeholder the window shows of a shelved book is counted in the column at once, and the
    // next check reads it again; once the site has the real text the mark is gone.
    void aShownPlaceholderIsCountedUntilTheRealTextComes() {
        site_->Put("/book/1/100/c9.html",
                   Gb("<h1>第10章</h1><div id=\"content\">手打中，请稍后</div>"));
        auto window = Start();
        QTreeView& shelf = Shelf(*window);
        QVERIFY(QTest::qWaitFor([&] { return CatalogueRequests() == 1; }, 10000));
        QVERIFY(QTest::qWaitFor([&] { return !window->Updates().Checking(); }, 10000));
        QCOMPARE(ShownText(shelf, 0, 4), QString());

        shelf.setCurrentIndex(shelf.model()->index(0, 0));
        window->Workflows().LoadBookmark();
        QCOMPARE(window->Workflows().Session().CurrentChapterIndex, 9);
        QCOMPARE(ShownText(shelf, 0, 4), QStringLiteral("1 章待更新"));

        QSignalSpy finished(&window->Updates(), &ShelfUpdates::CheckFinished);
        window->Updates().CheckWholeShelf();
        QVERIFY(finished.wait(10000));
        QCOMPARE(site_->RequestsFor("/book/1/100/c9.html"), 2);
        QCOMPARE(ShownText(shelf, 0, 4), QStringLiteral("1 章待更新"));

        site_->Put("/book/1/100/c9.html", ChapterPage("100", 9));
        window->Updates().CheckWholeShelf();
        QVERIFY(finished.wait(10000));
        QCOMPARE(site_->RequestsFor("/book/1/100/c9.html"), 3);
        QCOMPARE(ShownText(shelf, 0, 4), QString());
    }

private:
    static QStringList Names(const QTreeView& shelf) {
        QStringList names;
        for (int row = 0; row < shelf.model()->rowCount(); ++row)
            names << ShownText(shelf, row, 0);
        return names;
    }
};

VELTRANE_WIDGET_TEST_MAIN(ShelfUpdatesWindowTest)

#include "shelf_updates_window_test.moc"
