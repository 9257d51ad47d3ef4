// Local books imported in the real window, offscreen: "导入本地书…" from the shelf's menu on an
// empty shelf, the preview (chapters, longest, encoding, the title pattern tried again), the
// import off the window's thread, the book on the shelf reading from books.db with no site at
// all, reopening at its chapter, exporting from the shelf, and an EPUB dropped onto the window
// showing its image.

#include "localbook/epub_fixture.h"
#include "reading/reader.h"
#include "reading/reader_view.h"
#include "shell/localbook/import_preview_dialog.h"
#include "shell/localbook/local_book_import.h"
#include "shell/main_window.h"
#include "shell/shelf/offline_shelf.h"
#include "shell/shell_test_support.h"
#include "support/temp_dir.h"
#include "text/codepage.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTreeView>
#include <QUrl>
#include <QWebEngineView>

using namespace veltrane;
using namespace veltrane::test;

namespace {

// Builds a GB18030 novel. It holds an opening line, `chapters` numbered chapters, and one
// unnumbered extra chapter of 200 lines. With 12 numbered chapters, the preview's first split
// gives 14 chapters: the opening, the twelve, and the extra.
std::string Novel(int chapters) {
    std::string text = "简介：一本本地书。\n\n";
    for (int n = 1; n <= chapters; ++n)
        text += "第" + std::to_string(n) + "章 本地" + std::to_string(n) + "\n　　正文" +
                std::to_string(n) + "，在这里。\n\n";
    // One chapter far longer than the others, for the preview to name.
    text += "番外 长夜\n";
    // The repeated lines make the extra chapter by far the longest, so the preview names it.
    for (int k = 0; k < 200; ++k)
        text += "　　很长的一段番外。\n";
    // The file is stored in GB18030 so that the preview must report that encoding.
    return Utf8ToGb18030(text);
}

} // namespace

// init gives each case a fresh directory with an empty site table, and cleanup deletes it, so no
// book or site carries over from one case to the next.
class LocalBookImportWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDir> dir_;

    // Starts the window on the case's directory and runs toolbar command 0, the shelf.
    std::unique_ptr<MainWindow> Start() {
        auto window = StartWindow(dir_->Path().string());
        window->OnToolbarCommand(0); // the shelf
        return window;
    }
    // Looks up the shelf view by object name and dereferences the result without a check.
    static QTreeView& Shelf(MainWindow& w) {
        return *w.findChild<QTreeView*>(QStringLiteral("超级列表框书架"));
    }
    // Polls for up to 30 s, because the preview is built off the window's thread. It reads
    // importer.Preview() again on every poll, since splitting again can put a different dialog in
    // place. It returns the last dialog it read.
    static ImportPreviewDialog* WaitForPreview(LocalBookImport& importer, const QString& summary) {
        ImportPreviewDialog* preview = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                preview = importer.Preview();
                auto* label =
                    preview ? preview->findChild<QLabel*>(QStringLiteral("预览概要")) : nullptr;
                return label && label->text().contains(summary);
            },
            30000);
        return preview;
    }
    static int ShelfRows(MainWindow& w) { return Shelf(w).model()->rowCount(); }
    // Scans the shown text of column 0. It returns -1 when no row carries that name.
    static int ShelfRowOf(MainWindow& w, const QString& name) {
        for (int r = 0; r < ShelfRows(w); ++r)
            if (ShownText(Shelf(w), r, 0) == name)
                return r;
        return -1;
    }
    // Shows the shelf panel, makes the row current and clicks 载入书签, which opens the current row's
    // book.
    static void OpenFromShelf(MainWindow& w, int row) {
        w.SetPanelVisible(Panel::Bookshelf, true);
        Shelf(w).setCurrentIndex(Shelf(w).model()->index(row, 0));
        QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("按钮载入书签")),
                          Qt::LeftButton);
    }

private slots:
    // No site at all: the books read from books.db alone.
    void init() {
        dir_ = std::make_unique<TempDir>();
        WriteSiteProfiles(dir_->File("sk.mdb"), {});
    }
    void cleanup() { dir_.reset(); }

    void menuPreviewImportAndReadWithoutASite() {
        const std::string file = dir_->File("本地小说.txt");
        localbook::test::WriteFile(file, Novel(12));
        auto window = Start();
        auto* importer = window->findChild<LocalBookImport*>();
        QVERIFY(importer);
        int asked = 0;
        // Stands in for the file dialog. It counts how often it is asked and answers at once with
        // the one novel.
        importer->SetFilesChooser([&](std::function<void(const QStringList&)> chosen) {
            ++asked;
            chosen({QString::fromStdString(file)});
        });
        QCOMPARE(ShelfRows(*window), 0);

        // The empty shelf's own menu offers the import.
        QTreeView& shelf = Shelf(*window);
        // The right click goes to the window's native handle at the centre of the shelf's
        // viewport, mapped into window coordinates, so it takes the same path as a user's click.
        const QPoint at = shelf.viewport()->mapTo(window.get(), shelf.viewport()->rect().center());
        QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, at);
        QMenu* menu = WaitForPopupMenu();
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions()[0]->text(), QStringLiteral("导入本地书…"));
        menu->actions()[0]->trigger();
        // Triggering the action does not close the popup, so the case closes it.
        menu->close();
        QCOMPARE(asked, 1);

        ImportPreviewDialog* preview = WaitForPreview(*importer, QStringLiteral("共 14 章"));
        QVERIFY(preview);
        QVERIFY(preview->findChild<QLabel*>(QStringLiteral("预览概要"))
                    ->text()
                    .contains(QStringLiteral("编码 GB18030")));
        auto* titles = preview->findChild<QListWidget*>(QStringLiteral("预览章节"));
        QCOMPARE(titles->count(), 14);
        // Row 1 is the first numbered chapter, because row 0 holds the opening.
        QCOMPARE(titles->item(1)->text(), QStringLiteral("第1章 本地1"));
        QCOMPARE(preview->findChild<QLabel*>(QStringLiteral("预览最长章节"))->text(),
                 QStringLiteral("最长一章：番外 长夜（1600 字）"));

        // The reader's own pattern, tried again: only the numbered chapters start chapters.
        preview->findChild<QLineEdit*>(QStringLiteral("章节标题正则"))
            ->setText(QStringLiteral("^第\\d+章"));
        QTest::mouseClick(preview->findChild<QPushButton*>(QStringLiteral("按钮重新分章")),
                          Qt::LeftButton);
        // With this pattern, the extra chapter's title no longer starts a chapter: 14 becomes 13.
        QVERIFY(WaitForPreview(*importer, QStringLiteral("共 13 章")));
        QTest::mouseClick(preview->findChild<QPushButton*>(QStringLiteral("按钮导入")),
                          Qt::LeftButton);
        // The import runs off the window's thread, so the case waits for the shelf row and then
        // for the preview to close.
        QVERIFY(QTest::qWaitFor([&] { return ShelfRows(*window) == 1; }, 30000));
        QVERIFY(QTest::qWaitFor([&] { return importer->Preview() == nullptr; }, 5000));
        // The shelf names the book after the file name without its extension.
        QCOMPARE(ShownText(Shelf(*window), 0, 0), QStringLiteral("本地小说"));
        auto* result = window->findChild<QMessageBox*>(QStringLiteral("导入结果"));
        QVERIFY(result);
        QCOMPARE(result->text(), QStringLiteral("已导入《本地小说》，共 13 章。"));
        result->close();

        // Read from books.db, with no site profile at all, then reopened at the chapter reached.
        OpenFromShelf(*window, 0);
        auto* browser = window->findChild<QWebEngineView*>(QStringLiteral("超文本浏览框1"));
        QVERIFY(QTest::qWaitFor([&] { return window->ChapterList().RowCount() == 13; }, 20000));
        QVERIFY(WaitForPageText(*browser, QStringLiteral("简介：一本本地书。")));
        // Chapter 5, then 1, then 5 again: the last chapter reached is 5, so reopening from the
        // shelf must select row 5.
        window->Workflows().ShowChapter(5);
        QVERIFY(WaitForPageText(*browser, QStringLiteral("正文5，在这里。")));
        window->Workflows().ShowChapter(1);
        QVERIFY(WaitForPageText(*browser, QStringLiteral("正文1，在这里。")));
        window->Workflows().ShowChapter(5);
        QVERIFY(WaitForPageText(*browser, QStringLiteral("正文5，在这里。")));
        OpenFromShelf(*window, 0);
        QVERIFY(QTest::qWaitFor([&] { return window->ChapterList().SelectedRow() == 5; }, 20000));
        QVERIFY(WaitForPageText(*browser, QStringLiteral("正文5，在这里。")));

        // Exported from the shelf like a downloaded book.
        MessageBoxWatcher boxes;
        const QString target = QString::fromStdString(dir_->File("导出.epub"));
        // Stands in for the save dialog. The export must end with exactly one box, a "提示" box, and
        // a non-empty file.
        window->Offline().SetFileChooser([&](const QString&, const QString&) { return target; });
        window->SetPanelVisible(Panel::Bookshelf, true);
        Shelf(*window).setCurrentIndex(Shelf(*window).model()->index(0, 0));
        window->Offline().ExportSelectedBook(true);
        QVERIFY(QTest::qWaitFor([&] { return boxes.Seen().size() == 1; }, 30000));
        const QStringList shown = boxes.Take();
        QVERIFY2(shown[0].startsWith(QStringLiteral("提示|")), qPrintable(shown[0]));
        QVERIFY(QFileInfo(target).size() > 0);
    }

    void droppedFilesImportOneByOneAndTheEpubShowsItsImage() {
        const std::string file = dir_->File("dropped.epub");
        localbook::test::WriteEpub(file, localbook::test::GoodEpub3());
        auto window = Start();
        auto* importer = window->findChild<LocalBookImport*>();
        QVERIFY(importer);

        QMimeData data;
        // Two files at once: previewed one after the other.
        const std::string second = dir_->File("second.txt");
        localbook::test::WriteFile(second, "第一章\n正文\n");
        // Both files go in one drop. The enter event must be accepted before the drop event is
        // sent.
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file)),
                      QUrl::fromLocalFile(QString::fromStdString(second))});
        const QPoint at = window->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(window.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(window.get(), &drop);
        QVERIFY(drop.isAccepted());

        ImportPreviewDialog* preview = WaitForPreview(*importer, QStringLiteral("共 2 章"));
        QVERIFY(preview);
        QTest::mouseClick(preview->findChild<QPushButton*>(QStringLiteral("按钮导入")),
                          Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return ShelfRows(*window) == 1; }, 30000));
        // The second file's preview opens only after the first import ends. Rejecting it leaves
        // the shelf at one book.
        ImportPreviewDialog* next = WaitForPreview(*importer, QStringLiteral("《second》 共 1 章"));
        QVERIFY(next);
        next->reject();
        QVERIFY(QTest::qWaitFor([&] { return importer->Preview() == nullptr; }, 5000));
        QCOMPARE(ShelfRows(*window), 1);
        // The EPUB is found on the shelf by the title it shows, not by its file name.
        const int row = ShelfRowOf(*window, QStringLiteral("山中 & 水边"));
        QVERIFY(row >= 0);
        OpenFromShelf(*window, row);
        auto* browser = window->findChild<QWebEngineView*>(QStringLiteral("超文本浏览框1"));
        QVERIFY(WaitForPageText(*browser, QStringLiteral("第一段")));
        // Takes the first 22 characters of the first image's src, which is exactly the length of
        // "data:image/png;base64,". This shows the image is inlined into the page as a data URL.
        const QVariant image = EvaluateInPage(
            *browser, QStringLiteral("(() => { const i = document.querySelector('img'); "
                                     "return i ? i.src.slice(0, 22) : ''; })()"));
        QCOMPARE(image.toString(), QStringLiteral("data:image/png;base64,"));
    }

    // A refused file says why in the preview and cannot be imported; the shelf is unchanged.
    void refusedFileSaysWhyAndImportsNothing() {
        // An empty file is refused: the preview says so, its import button is disabled, and
        // rejecting it leaves the shelf empty.
        const std::string file = dir_->File("空.txt");
        localbook::test::WriteFile(file, "");
        auto window = Start();
        auto* importer = window->findChild<LocalBookImport*>();
        QVERIFY(importer);
        importer->ImportFiles({QString::fromStdString(file)});
        ImportPreviewDialog* preview = WaitForPreview(*importer, QStringLiteral("无法导入"));
        QVERIFY(preview);
        QVERIFY(!preview->findChild<QPushButton*>(QStringLiteral("按钮导入"))->isEnabled());
        preview->reject();
        QCOMPARE(ShelfRows(*window), 0);
    }
};

VELTRANE_WIDGET_TEST_MAIN(LocalBookImportWindowTest)
#include "local_book_import_window_test.moc"
