// Qt's own texts in Chinese in the real window, whatever the system's language (the tests run
// under LC_ALL=C.UTF-8): the standard buttons of the 阅读样式 dialog, the export's file dialog,
// and the context menus of a line edit and of the chapter page.

#include "reading/reading_fixture.h"
#include "shell/main_window.h"
#include "shell/preferences/reading_style_dialog.h"
#include "shell_test_support.h"
#include "store/book_store.h"
#include "support/temp_dir.h"
#include "text/codepage.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace veltrane;
using namespace veltrane::test;

namespace {

// The texts of a box's buttons, by their standard role.
QString ButtonText(QDialogButtonBox& box, QDialogButtonBox::StandardButton which) {
    // A role the box does not hold gives a null button, so the empty string makes the comparison
    // fail rather than crash.
    QPushButton* button = box.button(which);
    return button ? button->text() : QString();
}

// True as soon as one character lies in the CJK Unified Ideographs block U+4E00..U+9FFF. An
// untranslated text such as "&Copy" has none and fails, while "保存(&S)" passes.
bool HasChinese(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return true;
    return false;
}

} // namespace

class ChineseTextsWindowTest : public QObject {
    Q_OBJECT

    TempDir dir_;

    // The shelf is found by its object name, so renaming that widget breaks every lookup here.
    static QTreeView& Shelf(MainWindow& w) {
        return *w.findChild<QTreeView*>(QStringLiteral("超级列表框书架"));
    }

private slots:
    // Writes one site profile at a local address on port 1, one shelf record and a one-chapter
    // book saved in books.db, so the shelf's first row has a stored chapter behind it.
    void initTestCase() {
        WriteSiteProfiles(dir_.File("sk.mdb"), {TestProfile(Gb("测试书库"), "http://127.0.0.1:1")});
        AddShelfRecord(dir_.File("db1.mdb"),
                       {Gb("书甲"), Gb("作者甲"), "100", "", "1", "0", Gb("测试书库")});
        BookStore books;
        QVERIFY(books.Open(dir_.File("books.db")));
        OfflineBook book;
        book.siteName = Gb("测试书库");
        book.bookName = Gb("书甲");
        OfflineChapter chapter;
        chapter.title = Gb("第一章");
        chapter.address = "c0.html";
        book.chapters.push_back(chapter);
        QVERIFY(books.SaveCatalogue(book, {"c0.html"}));
        QVERIFY(
            books.StoreChapter(book.siteName, book.bookName, "c0.html", {Gb("第一章"), "x"}, 1));
    }

    // The dialog is reached through the settings panel's button, as a reader would reach it. Only
    // the Ok and Cancel texts of its standard box are compared.
    void theReadingStyleDialogsButtonsReadInChinese() {
        auto window = StartWindow(dir_.Path().string());
        window->OnToolbarCommand(8); // the settings panel
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("按钮阅读样式")),
                          Qt::LeftButton);
        auto* dialog = window->findChild<ReadingStyleDialog*>(QStringLiteral("对话框阅读样式"));
        QVERIFY(dialog && dialog->isVisible());
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        QVERIFY(buttons);
        QCOMPARE(ButtonText(*buttons, QDialogButtonBox::Ok), QStringLiteral("确定"));
        QCOMPARE(ButtonText(*buttons, QDialogButtonBox::Cancel), QStringLiteral("取消"));
        Screenshot(*dialog, "style-dialog-chinese");
        dialog->reject();
    }

    // The real file dialog of "导出 TXT…", read while it is open, then cancelled: nothing is
    // exported and no box follows.
    void theExportFileDialogReadsInChinese() {
        auto window = StartWindow(dir_.Path().string());
        window->OnToolbarCommand(0); // the shelf
        MessageBoxWatcher boxes;
        QString title;
        QStringList buttons;
        bool seen = false;
        // The check of seen runs right after trigger returns, so the file dialog is read and
        // rejected from inside its own event loop by this 50 ms timer scanning the top-level
        // widgets.
        QTimer poll;
        poll.setInterval(50);
        connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* files = qobject_cast<QFileDialog*>(top);
                if (!files || !files->isVisible())
                    continue;
                seen = true;
                title = files->windowTitle();
                // Only the button box's texts are gathered. They are sorted before the comparison,
                // so their order on screen does not matter.
                for (QAbstractButton* b : files->findChild<QDialogButtonBox*>()->buttons())
                    buttons << b->text();
                files->reject();
                // Stopping after the first visible file dialog keeps later ticks from reading or
                // rejecting anything else.
                poll.stop();
            }
        });
        poll.start();
        QTreeView& shelf = Shelf(*window);
        // Selects the record written in initTestCase, so the export has a book to act on.
        shelf.setCurrentIndex(shelf.model()->index(0, 0));
        window->findChild<QAction*>(QStringLiteral("菜单导出TXT"))->trigger();
        QVERIFY2(seen, "the export opened no file dialog of Qt's own");
        QCOMPARE(title, QStringLiteral("另存为"));
        buttons.sort();
        QCOMPARE(buttons, (QStringList{QStringLiteral("保存(&S)"), QStringLiteral("取消")}));
        // Cancelling the save must leave the watcher with no message box recorded.
        QVERIFY(boxes.Seen().empty());
    }

    // The context menus Qt makes: a line edit's and the chapter page's.
    void contextMenusReadInChinese() {
        auto window = StartWindow(dir_.Path().string());
        auto* name = window->findChild<QLineEdit*>(QStringLiteral("编辑框书名"));
        QVERIFY(name);
        // createStandardContextMenu hands the caller a new menu, and the unique_ptr deletes it
        // when the test ends.
        std::unique_ptr<QMenu> menu(name->createStandardContextMenu());
        QStringList texts;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                texts << a->text().section(u'\t', 0, 0); // the shortcut follows a tab
        // Requiring the Copy entry keeps an empty list from passing the every-text check below.
        QVERIFY2(texts.contains(QStringLiteral("复制(&C)")), qPrintable(texts.join(u'|')));
        for (const QString& text : texts)
            QVERIFY2(HasChinese(text), qPrintable(text));
        // The page's actions are checked for any Chinese character, not exact words, so a
        // differently worded translation still passes.
        auto* page = window->findChild<QWebEngineView*>(QStringLiteral("超文本浏览框1"))->page();
        for (const QWebEnginePage::WebAction action :
             {QWebEnginePage::Copy, QWebEnginePage::Back, QWebEnginePage::Reload,
              QWebEnginePage::SelectAll})
            QVERIFY2(HasChinese(page->action(action)->text()),
                     qPrintable(page->action(action)->text()));
    }
};

VELTRANE_WIDGET_TEST_MAIN(ChineseTextsWindowTest)
#include "chinese_texts_window_test.moc"
