// A book downloaded from the shelf's context menu in the real window: the menu on a right click
// and on the menu key, the progress strip below the reading area and its cancel button, reading
// the downloaded book with the site stopped, and deleting the download.

#include "reading/reading_fixture.h"
#include "shell/main_window.h"
#include "shell/shelf/download_strip.h"
#include "shell/shelf/offline_shelf.h"
#include "shell_test_support.h"
#include "store/book_store.h"
#include "store/db_probe.h"
#include "support/temp_dir.h"
#include "text/codepage.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTreeView>
#include <QWebEngineView>

using namespace veltrane;
using namespace veltrane::test;
using namespace std::chrono_literals;

namespace {

QString Q(const Text& gb) {
    return TextToQString(gb);
}

} // namespace

class OfflineWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<TestSite> site_;

    // Opens the window on the temporary directory and switches to the shelf with toolbar command
    // 0, so every test starts with the shelf rows on screen where RightClickRow can hit them.
    std::unique_ptr<MainWindow> Start() {
        auto window = StartWindow(dir_->Path().string());
        window->OnToolbarCommand(0); // the shelf
        return window;
    }
    static QTreeView& Shelf(MainWindow& w) {
        // The shelf is looked up by its object name and dereferenced at once, so the window must
        // contain a tree view under exactly this name.
        return *w.findChild<QTreeView*>(QStringLiteral("超级列表框书架"));
    }
    // Returns the first menu entry whose text matches exactly, or null when none does; tests pick
    // entries by their visible label rather than by position.
    static QAction* Action(QMenu& menu, const QString& text) {
        for (QAction* a : menu.actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }
    // Right click on shelf row `row`, as the user does it: through the window system.
    static QMenu* RightClickRow(MainWindow& w, int row) {
        QTreeView& shelf = Shelf(w);
        // The row rectangle is in viewport coordinates, but the click is delivered to the
        // top-level window, so the row's centre is mapped into window coordinates first.
        const QPoint at = shelf.viewport()->mapTo(&w, RowRect(shelf, row).center());
        QTest::mouseClick(w.windowHandle(), Qt::RightButton, {}, at);
        // Waits for the popup that the click opened; the tests check the result before use.
        return WaitForPopupMenu();
    }
    // Opens books.db in the given directory with its own BookStore, so the test reads what is on
    // disk independently of the window; gives nullopt when the database cannot be opened,
    // otherwise whatever LoadBook returns for this site and name.
    static std::optional<OfflineBook> Stored(const std::string& dir, const char* name) {
        BookStore books;
        if (!books.Open(dir + "/books.db"))
            return std::nullopt;
        return books.LoadBook(Gb("测试书库"), Gb(name));
    }

private slots:
    void init() {
        // Each test gets a fresh directory and a fresh test site, so downloads, exports and
        // settings from one test never reach the next.
        dir_ = std::make_unique<TempDir>();
        site_ = std::make_unique<TestSite>();
        // Drops the last character of the root URL, its trailing slash, to give the base address
        // stored in the site profile.
        const std::string base = site_->Url("/").substr(0, site_->Url("/").size() - 1);
        WriteSiteProfiles(dir_->File("sk.mdb"), {TestProfile(Gb("测试书库"), base)});
        // Two shelf records for the same site: 书甲 (book 100) is row 0 and 书乙 (book 200) is row 1,
        // the order the tests rely on.
        AddShelfRecord(dir_->File("db1.mdb"), {Gb("书甲"), Gb("作者甲"), "100", Gb("第3章 风起100"),
                                               "1", "2", Gb("测试书库")});
        AddShelfRecord(dir_->File("db1.mdb"),
                       {Gb("书乙"), Gb("作者乙"), "200", "", "1", "0", Gb("测试书库")});
        // 书甲 has 20 chapters so its download ends quickly; 书乙 has 300.
        site_->SetChapterCount("100", 20);
        site_->SetChapterCount("200", 300);
        // Delays each of 书乙's 300 chapter pages by 20 ms so its download is still running when the
        // menu-key test reads the progress and cancels it.
        for (int k = 0; k < 300; ++k)
            site_->Slow("/book/1/200/c" + std::to_string(k) + ".html", 20ms);
    }
    void cleanup() {
        // The site is stopped and destroyed before its temporary directory is removed.
        site_.reset();
        dir_.reset();
    }

    void menuDownloadsWithTheStripThenTheBookReadsWithTheSiteStopped() {
        auto window = Start();
        MessageBoxWatcher boxes;
        auto* strip = window->findChild<DownloadStrip*>();
        auto* area = window->findChild<QWidget*>(QStringLiteral("分组框1"));
        QVERIFY(strip && area);
        QVERIFY(strip->isHidden());
        // Taken while the strip is still hidden, as the reference for the shrink and restore
        // checks below.
        const int areaHeight = area->height();

        QMenu* menu = RightClickRow(*window, 0);
        QVERIFY(menu);
        // A right click also selects the row it lands on, so the menu acts on that book.
        QCOMPARE(window->Bookshelf().SelectedRow(), 0);
        QStringList texts;
        // Separators are skipped so the comparison covers only the entries and their order.
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                texts << a->text();
        QCOMPARE(texts,
                 (QStringList{QStringLiteral("下载全书"), QStringLiteral("导出 EPUB…"),
                              QStringLiteral("导出 TXT…"), QStringLiteral("删除下载"),
                              QStringLiteral("检查更新"), QStringLiteral("检查全部更新"),
                              QStringLiteral("更新下载"), QStringLiteral("有更新的书排在前面"),
                              QStringLiteral("启动时检查书架更新"), QStringLiteral("导入本地书…"),
                              QStringLiteral("导出有声书…"), QStringLiteral("阅读统计…")}));
        Action(*menu, QStringLiteral("下载全书"))->trigger();
        // Triggering an action does not close the popup, so it is closed by hand before the next
        // step.
        menu->close();

        // The strip sits below the shortened reading area while the book downloads.
        QVERIFY(strip->isVisible());
        // The reading area loses exactly the strip's height while the strip is shown.
        QCOMPARE(area->height(), areaHeight - layout::kDownloadStripHeight);
        // geometry().bottom() is the last pixel row of the area (top + height - 1), so adding 1
        // gives the first row beneath it, where the strip must begin.
        QCOMPARE(strip->y(), area->geometry().bottom() + 1);
        // Allows up to 60 s for the single completion box; 20 chapters from the local site
        // normally take far less.
        QVERIFY(QTest::qWaitFor([&] { return boxes.Seen().size() == 1; }, 60000));
        QCOMPARE(boxes.Take(), QStringList{QStringLiteral("提示|《书甲》下载完成，共 20 章。")});
        // After the end the strip says so, without 取消, until it is closed.
        const auto saysCompleted = [&] {
            QCOMPARE(strip->Status().text(), QStringLiteral("下载完成 《书甲》 20 章"));
            QVERIFY(strip->isVisible());
            QVERIFY(strip->CancelButton().isHidden());
            QVERIFY(strip->DismissButton().isVisible());
            QCOMPARE(strip->DismissButton().text(), QStringLiteral("关闭"));
        };
        saysCompleted();
        // Checks again after 300 ms of event-loop time, so a later queued start cannot hide or
        // rewrite the completed state.
        QTest::qWait(300); // the next start from the event loop finds nothing waiting
        saysCompleted();
        QCOMPARE(area->height(), areaHeight - layout::kDownloadStripHeight);
        QTest::mouseClick(&strip->DismissButton(), Qt::LeftButton);
        QVERIFY(strip->isHidden());
        // Dismissing the strip gives the reading area back its full height.
        QCOMPARE(area->height(), areaHeight);
        const std::optional<OfflineBook> book = Stored(dir_->Path().string(), "书甲");
        QVERIFY(book && book->Complete());

        // Exported from the menu to the file the user picks.
        QString offered;
        const QString target = QString::fromStdString(dir_->File("书甲.txt"));
        // Replaces the save dialog: records the suggested path and answers with a fixed target, so
        // the export runs without user input.
        window->Offline().SetFileChooser([&](const QString& suggested, const QString&) {
            offered = suggested;
            return target;
        });
        menu = RightClickRow(*window, 0);
        QVERIFY(menu);
        Action(*menu, QStringLiteral("导出 TXT…"))->trigger();
        menu->close();
        QVERIFY(offered.endsWith(QStringLiteral("/书甲.txt")));
        const QStringList exported = boxes.Take();
        QCOMPARE(exported.size(), 1);
        QVERIFY2(exported[0].startsWith(QStringLiteral("提示|")), qPrintable(exported[0]));
        // With 20 chapters numbered 0 to 19, the body of the last one, 正文100-19, proves the whole
        // book reached the file.
        QVERIFY(ReadFileBytes(target.toStdString()).find("正文100-19") != std::string::npos);

        // Site gone: the shelf reopens the book at its saved chapter from the copy.
        site_->Stop();
        Shelf(*window).setCurrentIndex(Shelf(*window).model()->index(0, 0));
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("按钮载入书签")),
                          Qt::LeftButton);
        QCOMPARE(window->ChapterList().RowCount(), 20);
        // The stored copy supplies all 20 chapters, and the book reopens with chapter row 2
        // selected.
        QCOMPARE(window->ChapterList().SelectedRow(), 2);
        auto* browser = window->findChild<QWebEngineView*>(QStringLiteral("超文本浏览框1"));
        QVERIFY(WaitForPageText(*browser, Q(ChapterTitle("100", 2))));
        QVERIFY(WaitForPageText(*browser, QStringLiteral("正文100-2")));
        // No error box: reading from the stored copy needs nothing from the network.
        QVERIFY(boxes.Seen().empty());
    }

    // A book's name from a site never chooses a directory: the dialog starts in Documents (or
    // home), then in the directory of the last export, also after a restart, and the suggested
    // name is one plain file name.
    void exportDialogStartsInTheLastDirectoryWithAPlainName() {
        // A book name carrying path separators and parent-directory steps, used to check that the
        // suggested export name cannot point outside the chosen directory.
        const Text hostile = Gb("../../../tmp/x/逃逸");
        AddShelfRecord(dir_->File("db1.mdb"),
                       {hostile, Gb("某人"), "300", "", "1", "0", Gb("测试书库")});
        {
            BookStore books;
            QVERIFY(books.Open(dir_->File("books.db")));
            OfflineBook book;
            book.siteName = Gb("测试书库");
            book.bookName = hostile;
            OfflineChapter chapter;
            chapter.title = Gb("第一章");
            chapter.address = "c0.html";
            book.chapters.push_back(chapter);
            QVERIFY(books.SaveCatalogue(book, {"c0.html"}));
            QVERIFY(books.StoreChapter(book.siteName, book.bookName, "c0.html", {Gb("第一章"), "x"},
                                       1));
        }
        // Snapshot of the shelf database, compared byte for byte at the end to show that
        // remembering the export directory never writes there.
        const std::string shelfBefore = ReadFileBytes(dir_->File("db1.mdb"));
        const QString exports = QString::fromStdString(dir_->File("exports"));
        QVERIFY(QDir().mkpath(exports));
        const QString documents =
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // The first dialog is expected to start in Documents when that directory exists, and in
        // the home directory otherwise.
        const QString firstStart = QFileInfo(documents).isDir() ? documents : QDir::homePath();

        QStringList offered;
        // Each export answers the dialog with the suggested file name placed in the exports
        // directory, so the second suggestion shows whether that directory was remembered.
        const auto exportRow = [&](MainWindow& window) {
            window.Offline().SetFileChooser([&](const QString& suggested, const QString&) {
                offered << suggested;
                return QDir(exports).filePath(QFileInfo(suggested).fileName());
            });
            // The hostile book is the third shelf record, so it is row 2.
            QMenu* menu = RightClickRow(window, 2);
            QVERIFY(menu);
            Action(*menu, QStringLiteral("导出 TXT…"))->trigger();
            menu->close();
        };
        MessageBoxWatcher boxes;
        {
            auto window = Start();
            exportRow(*window);
            exportRow(*window);
        }
        auto window = Start();
        exportRow(*window);
        QCOMPARE(offered.size(), 3);
        // Both sides are normalised through QFileInfo so symlinks or trailing separators in the
        // standard path do not make the comparison fail.
        QCOMPARE(QFileInfo(offered[0]).absolutePath(), QFileInfo(firstStart).absoluteFilePath());
        QCOMPARE(QFileInfo(offered[1]).absolutePath(), exports);
        QCOMPARE(QFileInfo(offered[2]).absolutePath(), exports);
        for (const QString& path : offered)
            QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("_.._.._tmp_x_逃逸.txt"));
        const QStringList seen = boxes.Take();
        QCOMPARE(seen.size(), 3);
        for (const QString& box : seen)
            QVERIFY2(box.startsWith(QStringLiteral("提示|")), qPrintable(box));
        QVERIFY(
            QFileInfo(QDir(exports).filePath(QStringLiteral("_.._.._tmp_x_逃逸.txt"))).isFile());
        // Nothing was written at the location the raw book name points to.
        QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/x/逃逸.txt")));
        // Remembered in the reader's own settings file, not in db1.mdb.
        QVERIFY(QFileInfo::exists(QString::fromStdString(dir_->File("veltrane.ini"))));
        QVERIFY(ReadFileBytes(dir_->File("db1.mdb")) == shelfBefore);
    }

    // Another program's file under the name books.db: the window neither adopts nor changes it,
    // and the download's error box names the file.
    void aForeignBooksDbIsLeftAsItIsAndNamedInTheBox() {
        // Creates an SQLite file without a books table and with user_version 7, standing for
        // another program's database.
        QVERIFY(Execute(dir_->File("books.db"),
                        "CREATE TABLE notes (t TEXT); PRAGMA user_version = 7;"));
        const std::string before = ReadFileBytes(dir_->File("books.db"));
        auto window = Start();
        MessageBoxWatcher boxes;
        QMenu* menu = RightClickRow(*window, 0);
        QVERIFY(menu);
        Action(*menu, QStringLiteral("下载全书"))->trigger();
        menu->close();
        QCOMPARE(boxes.Take(),
                 QStringList{QStringLiteral("错误信息|无法打开 ") +
                             QString::fromStdString(dir_->File("books.db")) +
                             QStringLiteral("：it is not a books.db: it has no table \"books\" "
                                            "(user_version 7)")});
        // The window is destroyed before the bytes are compared, so anything written while closing
        // would also show up.
        window.reset();
        QVERIFY(ReadFileBytes(dir_->File("books.db")) == before);
    }

    void menuKeyOpensTheMenuAndCancelAndDeleteKeepTheShelf() {
        auto window = Start();
        MessageBoxWatcher boxes;
        auto* strip = window->findChild<DownloadStrip*>();
        QTreeView& shelf = Shelf(*window);
        // The window is activated and the shelf given focus, because a keyboard context-menu
        // request acts on the focused widget.
        window->activateWindow();
        shelf.setFocus();
        // Selects 书乙, the 300-chapter book, as the target of the menu-key download.
        shelf.setCurrentIndex(shelf.model()->index(1, 0));
        QVERIFY(QTest::qWaitFor([&] { return shelf.hasFocus(); }, 5000));
        // What the window system sends for the menu key (the offscreen platform has no keyboard
        // of its own): a keyboard context-menu request to the window.
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(), QPoint());
        // Sent to the QWindow, not the widget, so it goes through the same routing a real menu key
        // would.
        QCoreApplication::sendEvent(window->windowHandle(), &menuKey);
        QMenu* menu = WaitForPopupMenu();
        QVERIFY(menu);
        Action(*menu, QStringLiteral("下载全书"))->trigger();
        menu->close();
        // Waits until at least 5 chapters are stored, so the cancel below interrupts a download
        // that has made progress.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return window->Offline().CurrentDownload() &&
                       window->Offline().CurrentDownload()->Stored() >= 5;
            },
            30000));
        QVERIFY(strip->Status().text().startsWith(QStringLiteral("下载中 《书乙》 ")));
        // The status line ends with the total of 300 chapters after the count stored so far.
        QVERIFY(strip->Status().text().endsWith(QStringLiteral("/300")));
        QTest::mouseClick(&strip->CancelButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return strip->isHidden(); }, 5000));
        QVERIFY(boxes.Seen().empty()); // a cancel is no news
        std::optional<OfflineBook> partial = Stored(dir_->Path().string(), "书乙");
        QVERIFY(partial);
        // The chapters stored before the cancel are kept, and the book is recorded as incomplete.
        QVERIFY(!partial->Complete());

        menu = RightClickRow(*window, 1);
        QVERIFY(menu);
        Action(*menu, QStringLiteral("删除下载"))->trigger();
        menu->close();
        // Deleting the download removes the stored book from books.db.
        QVERIFY(!Stored(dir_->Path().string(), "书乙"));
        QCOMPARE(window->Bookshelf().RowCount(), 2); // the shelf entry stays
    }

    // A catalogue that lost most of its rows is not stored, and the strip says so.
    void aShrunkenCatalogueKeepsTheCopyAndTheStripSaysSo() {
        auto window = Start();
        MessageBoxWatcher boxes;
        auto* strip = window->findChild<DownloadStrip*>();
        QVERIFY(strip);
        const auto download = [&] {
            QMenu* menu = RightClickRow(*window, 0);
            QVERIFY(menu);
            Action(*menu, QStringLiteral("下载全书"))->trigger();
            menu->close();
            QVERIFY(QTest::qWaitFor([&] { return boxes.Seen().size() == 1; }, 60000));
            QCOMPARE(boxes.Take(),
                     QStringList{QStringLiteral("提示|《书甲》下载完成，共 20 章。")});
        };
        download();
        QCOMPARE(strip->Status().text(), QStringLiteral("下载完成 《书甲》 20 章"));
        // Replaces the catalogue with one listing only 2 of the 20 chapters, so the next download
        // sees a catalogue that lost most of its rows.
        site_->Put("/book/1/100/index.html", CataloguePage("100", 2));
        // The next download takes the strip over from the completed one.
        QMenu* menu = RightClickRow(*window, 0);
        QVERIFY(menu);
        Action(*menu, QStringLiteral("下载全书"))->trigger();
        menu->close();
        // Straight after the trigger the strip already shows the new download, with 取消 visible and
        // 关闭 hidden.
        QVERIFY(strip->Status().text().startsWith(QStringLiteral("下载中 《书甲》")));
        QVERIFY(strip->CancelButton().isVisible());
        QVERIFY(strip->DismissButton().isHidden());
        QVERIFY(QTest::qWaitFor([&] { return boxes.Seen().size() == 1; }, 60000));
        QCOMPARE(boxes.Take(), QStringList{QStringLiteral("提示|《书甲》下载完成，共 20 章。")});
        // The completion text keeps the 20-chapter count and adds the note that the stored
        // catalogue was kept.
        QCOMPARE(strip->Status().text(),
                 QStringLiteral("下载完成 《书甲》 20 章  目录异常，沿用已存目录"));
        const std::optional<OfflineBook> book = Stored(dir_->Path().string(), "书甲");
        QVERIFY(book && book->Complete());
        // The stored copy still has all 20 chapters, not the 2 from the shrunken catalogue.
        QCOMPARE(book->chapters.size(), 20u);
    }
};

VELTRANE_WIDGET_TEST_MAIN(OfflineWindowTest)
#include "offline_window_test.moc"
