// The real window over a loopback site and real database files: its controls against the
// control table, the layout rules, the toolbar, the book name's Enter, and the arrow-key hook
// wherever the focus is. One window serves every case; each case starts from the book opened
// at chapter 0.

#include "reading/reader.h"
#include "reading/reading_fixture.h"
#include "shell/main_window.h"
#include "shell/reader_toolbar.h"
#include "shell/search/book_name_edit.h"
#include "shell/widgets/report_list_view.h"
#include "shell/widgets/splitter_bar.h"
#include "shell_test_support.h"
#include "support/temp_dir.h"
#include "text/codepage.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QWebEngineView>

using namespace veltrane;
using namespace veltrane::test;

namespace {

QString Q(const Text& gb) {
    return TextToQString(gb);
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

    TempDir dir_;
    TestSite site_;
    std::unique_ptr<MainWindow> window_;

    template <typename T = QWidget> T* Find(const char* name) {
        auto* w = window_->findChild<T*>(QString::fromUtf8(name));
        if (!w)
            qWarning("no control %s", name);
        return w;
    }
    std::string Base() const {
        const std::string url = site_.Url("/");
        return url.substr(0, url.size() - 1);
    }
    int Shown() { return window_->Workflows().Session().CurrentChapterIndex; }
    Text ShownFileTitle(int k) { return ChapterTitle("100", k); }

    // Searches through the name box and Enter, and opens the first result with 确定.
    void OpenBook() {
        site_.Put("/search", BookRow(Gb("书甲"), Gb("作者甲"), "100", "1"));
        auto* name = Find<QLineEdit>("编辑框书名");
        name->setText(QStringLiteral("书甲"));
        QTest::keyClick(name, Qt::Key_Return);
        auto* results = Find<QTreeView>("超级列表框搜索结果");
        QCOMPARE(results->model()->rowCount(), 1);
        window_->SearchResults().SelectRow(0);
        QTest::mouseClick(Find<QPushButton>("按钮确定"), Qt::LeftButton);
        QCOMPARE(Find<QTreeView>("超级列表框章节列表")->model()->rowCount(), 20);
        QCOMPARE(Shown(), 0);
    }

private slots:
    void initTestCase() {
        WriteSiteProfiles(dir_.File("sk.mdb"), {TestProfile(Gb("测试书库"), Base())});
        window_ = StartWindow(dir_.Path().string());
    }

    void init() {
        // Each case starts from chapter 0 of the book, panels hidden, normal size.
        if (window_->windowState() != Qt::WindowNoState)
            window_->showNormal();
        for (Panel p : {Panel::Bookshelf, Panel::Settings, Panel::SearchResults})
            window_->SetPanelVisible(p, false);
        OpenBook();
    }

    void windowFrameCaptionAndIcon() {
        QCOMPARE(window_->objectName(), QStringLiteral("窗口"));
        QCOMPARE(window_->windowTitle(), QStringLiteral("Veltrane网电子书阅读 v1.0"));
        QVERIFY(
            QTest::qWaitFor([&] { return window_->frameGeometry().size() == QSize(595, 505); }));
        const QRect screen = window_->screen()->availableGeometry();
        QVERIFY(qAbs(window_->frameGeometry().center().x() - screen.center().x()) <= 1);
        QVERIFY(qAbs(window_->frameGeometry().center().y() - screen.center().y()) <= 1);
        const Qt::WindowFlags flags = window_->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!window_->windowIcon().pixmap(48, 48).isNull());
        // The frame cannot be dragged to another size: it goes back to its own.
        window_->resize(700, 600);
        QVERIFY(
            QTest::qWaitFor([&] { return window_->frameGeometry().size() == QSize(595, 505); }));
        const QFont font = Find<QLineEdit>("编辑框书名")->font();
        QCOMPARE(font.pixelSize(), 19);
        QCOMPARE(font.weight(), QFont::Normal);
        QVERIFY(font.families().contains(QStringLiteral("宋体")));
    }

    // Kind, container, place, own visibility and text of each control. The reading area's
    // views are checked here by their left and top; their sizes follow the layout rule.
    void controlTable() {
        struct Row {
            const char* name;
            const char* kind;
            const char* container;
            QRect place;
            bool shown;
            const char* text;
        };
        const Row rows[] = {
            {"编辑框书名", "QLineEdit", "窗口", {328, 9, 104, 31}, true, "书甲"},
            {"按钮搜索", "QPushButton", "窗口", {440, 9, 40, 31}, true, "搜索"},
            {"组合框1", "QComboBox", "窗口", {488, 8, 88, 20}, true, "测试书库"},
            {"分组框我的书架", "QGroupBox", "窗口", {0, 48, 472, 328}, false, "我的书架"},
            {"超级列表框书架", "QTreeView", "分组框我的书架", {0, 16, 472, 272}, true, ""},
            {"按钮加入书架", "QPushButton", "分组框我的书架", {24, 296, 72, 24}, true, "加入书架"},
            {"按钮载入书签", "QPushButton", "分组框我的书架", {136, 296, 72, 24}, true, "载入书签"},
            {"按钮删除书签", "QPushButton", "分组框我的书架", {248, 296, 72, 24}, true, "删除书签"},
            {"按钮关闭", "QPushButton", "分组框我的书架", {368, 296, 72, 24}, true, "关闭"},
            {"分组框1", "QGroupBox", "窗口", {0, 56, 586, 415}, true, ""},
            {"超级列表框章节列表", "QTreeView", "分组框1", {3, 8, 105, 405}, true, ""},
            {"分隔条1", "veltrane::SplitterBar", "分组框1", {108, 8, 5, 405}, true, ""},
            {"超文本浏览框1", "QWebEngineView", "分组框1", {113, 8, 471, 405}, true, ""},
            {"超级列表框页面列表", "QTreeView", "分组框1", {48, 56, 64, 288}, false, ""},
            {"分组框设置", "QGroupBox", "分组框1", {204, 0, 152, 88}, false, "设置"},
            {"标签字体", "QLabel", "分组框设置", {13, 22, 56, 16}, true, "字体大小："},
            {"组合框字体大小", "QComboBox", "分组框设置", {69, 22, 72, 20}, true, "大字体"},
            {"标签背景颜色", "QLabel", "分组框设置", {13, 46, 56, 16}, true, "背景颜色："},
            {"组合框背景颜色", "QComboBox", "分组框设置", {69, 46, 72, 20}, true, "默认白色"},
            {"分组框搜索", "QGroupBox", "分组框1", {144, 32, 264, 248}, false, "搜索结果"},
            {"超级列表框搜索结果", "QTreeView", "分组框搜索", {8, 16, 248, 176}, true, ""},
            {"按钮确定", "QPushButton", "分组框搜索", {40, 200, 72, 32}, true, "确定"},
            {"按钮取消", "QPushButton", "分组框搜索", {152, 200, 72, 32}, true, "取消"},
        };
        for (const Row& row : rows) {
            const QString name = QString::fromUtf8(row.name);
            QWidget* w = Find(row.name);
            QVERIFY2(w, row.name);
            QVERIFY2(w->inherits(row.kind), row.name);
            QCOMPARE(w->parentWidget()->objectName(), QString::fromUtf8(row.container));
            QCOMPARE(w->geometry(), row.place);
            QVERIFY2(w->isHidden() != row.shown, row.name);
            QString text;
            if (auto* b = qobject_cast<QPushButton*>(w))
                text = b->text();
            else if (auto* g = qobject_cast<QGroupBox*>(w))
                text = g->title();
            else if (auto* l = qobject_cast<QLabel*>(w))
                text = l->text();
            else if (auto* e = qobject_cast<QLineEdit*>(w))
                text = e->text();
            else if (auto* c = qobject_cast<QComboBox*>(w))
                text = c->currentText();
            QCOMPARE(text, QString::fromUtf8(row.text));
        }
        auto* fonts = Find<QComboBox>("组合框字体大小");
        auto* colours = Find<QComboBox>("组合框背景颜色");
        QCOMPARE(fonts->count(), 3);
        QCOMPARE(fonts->itemText(2), QStringLiteral("默认字体"));
        QCOMPARE(colours->count(), 4);
        QCOMPARE(colours->itemText(2), QStringLiteral("经典淡蓝"));
        QCOMPARE(colours->itemText(3), QStringLiteral("经典淡灰"));
        QVERIFY(fonts->isEditable() && colours->isEditable() &&
                Find<QComboBox>("组合框1")->isEditable());
    }

    void listViewColumns() {
        struct Column {
            const char* title;
            int width;
            Qt::Alignment alignment;
        };
        struct Row {
            const char* name;
            bool fullRow;
            std::vector<Column> columns;
        };
        const Row rows[] = {
            {"超级列表框书架",
             true,
             {{"书籍名称", 100, Qt::AlignLeft},
              {"作者", 100, Qt::AlignHCenter},
              {"书签", 200, Qt::AlignHCenter},
              {"书库", 70, Qt::AlignLeft}}},
            {"超级列表框搜索结果",
             true,
             {{"书籍名称", 145, Qt::AlignLeft}, {"作者", 100, Qt::AlignLeft}}},
            // The chapter column follows the list's width.
            {"超级列表框章节列表", false, {{"章节名称", 105, Qt::AlignLeft}}},
            {"超级列表框页面列表", false, {{"序号", 100, Qt::AlignLeft}}},
        };
        for (const Row& row : rows) {
            auto* list = Find<ReportListView>(row.name);
            QVERIFY2(list, row.name);
            // The catalogue adds a column to the page list for each capture group it fills.
            QVERIFY(list->ColumnCount() >= int(row.columns.size()));
            QCOMPARE(list->rootIsDecorated(), false);
            QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
            QCOMPARE(list->selectionBehavior() == QAbstractItemView::SelectRows, row.fullRow);
            QVERIFY(list->header()->sectionsClickable());
            QVERIFY(!list->isSortingEnabled());
            for (int c = 0; c < int(row.columns.size()); ++c) {
                QCOMPARE(Q(list->ColumnTitle(c)), QString::fromUtf8(row.columns[c].title));
                QCOMPARE(list->header()->sectionSize(c), row.columns[c].width);
                QCOMPARE(list->ColumnAlignment(c), row.columns[c].alignment);
            }
        }
    }

    void toolbarEntries() {
        auto* toolbar = Find<ReaderToolbar>("工具条1");
        QVERIFY(toolbar);
        QCOMPARE(toolbar->geometry().topLeft(), QPoint(0, 0));
        QCOMPARE(toolbar->width(), window_->width());
        QCOMPARE(toolbar->iconSize(), QSize(32, 32));
        QCOMPARE(toolbar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        const char* texts[] = {"我的书架", nullptr, "加入书架", nullptr, "上一章", nullptr,
                               "下一章",   nullptr, "设置",     nullptr, nullptr};
        QCOMPARE(toolbar->EntryCount(), 11);
        for (int i = 0; i < 11; ++i) {
            QAction* entry = toolbar->Entry(i);
            QCOMPARE(entry->isSeparator(), texts[i] == nullptr);
            if (texts[i]) {
                QCOMPARE(entry->text(), QString::fromUtf8(texts[i]));
                QVERIFY(!entry->icon().pixmap(32, 32).isNull());
            }
        }
        // The search bar lies on the toolbar, clear of its buttons.
        QWidget* lastButton = toolbar->widgetForAction(toolbar->Entry(8));
        QVERIFY(lastButton->mapTo(window_.get(), QPoint(lastButton->width(), 0)).x() <= 328);
        // The reading area lies in front of the toolbar's lower edge.
        const QList<QObject*> children = window_->children();
        QVERIFY(children.indexOf(toolbar) < children.indexOf(Find("分组框1")));
    }

    void layoutFollowsMaximizeAndRestore() {
        auto* area = Find("分组框1");
        auto* list = Find<ReportListView>("超级列表框章节列表");
        auto* splitter = Find("分隔条1");
        auto* browser = Find("超文本浏览框1");
        const auto check = [&] {
            const QRect outer = window_->frameGeometry();
            QCOMPARE(area->geometry(), QRect(0, 56, outer.width() - 9, outer.height() - 90));
            QCOMPARE(list->geometry(), QRect(3, 8, 105, area->height() - 10));
            QCOMPARE(splitter->geometry(), QRect(108, 8, 5, area->height() - 10));
            QCOMPARE(browser->geometry(),
                     QRect(113, 8, area->width() - 10 - 105, area->height() - 10));
            QCOMPARE(list->header()->sectionSize(0), 105);
        };
        check();
        window_->showMaximized();
        QVERIFY(QTest::qWaitFor([&] { return window_->frameGeometry().width() > 595; }));
        check();
        QCOMPARE(Find("分组框我的书架")->geometry(), QRect(0, 48, 472, 328));
        window_->showNormal();
        QVERIFY(
            QTest::qWaitFor([&] { return window_->frameGeometry().size() == QSize(595, 505); }));
        check();
    }

    void splitterDrops_data() {
        QTest::addColumn<int>("dropAt");
        QTest::addColumn<int>("standsAt");
        QTest::newRow("below the least") << 30 << 80;
        QTest::newRow("inside") << 150 << 150;
        QTest::newRow("beyond the most") << 300 << 240;
    }
    void splitterDrops() {
        QFETCH(int, dropAt);
        QFETCH(int, standsAt);
        auto* splitter = Find<SplitterBar>("分隔条1");
        auto* list = Find<ReportListView>("超级列表框章节列表");
        auto* browser = Find("超文本浏览框1");
        auto* area = Find("分组框1");
        const int start = splitter->x();
        QSignalSpy drops(splitter, &SplitterBar::Dragged);
        QTest::mousePress(splitter, Qt::LeftButton, {}, QPoint(2, 50));
        QTest::mouseMove(splitter, QPoint(2 + (dropAt - start) / 2, 50));
        QCOMPARE(splitter->x(), start); // only a tracking line follows the mouse
        QTest::mouseRelease(splitter, Qt::LeftButton, {}, QPoint(2 + dropAt - start, 50));
        QCOMPARE(drops.count(), 1);
        QCOMPARE(drops.at(0).at(0).toInt(), start);
        QCOMPARE(drops.at(0).at(1).toInt(), dropAt);
        QCOMPARE(splitter->x(), standsAt);
        QCOMPARE(list->geometry(), QRect(3, 8, standsAt - 5, area->height() - 10));
        QCOMPARE(list->header()->sectionSize(0), standsAt - 5);
        QCOMPARE(browser->geometry(),
                 QRect(standsAt + 5, 8, area->width() - 20 - (standsAt - 5), area->height() - 10));
        // A drop where the drag started is no drag.
        QTest::mousePress(splitter, Qt::LeftButton, {}, QPoint(2, 50));
        QTest::mouseRelease(splitter, Qt::LeftButton, {}, QPoint(2, 50));
        QCOMPARE(drops.count(), 1);
        // Back to the design place for the next cases (the size rule keeps the list's width).
        QTest::mousePress(splitter, Qt::LeftButton, {}, QPoint(2, 50));
        QTest::mouseRelease(splitter, Qt::LeftButton, {}, QPoint(2 + 108 - standsAt, 50));
        list->resize(105, list->height());
        window_->LayoutReadingArea();
        browser->move(113, 8);
    }

    // Entry 0 shows the list it holds without reloading it; hiding through it reloads it.
    void toolbarBookshelfEntry() {
        auto* toolbar = Find<ReaderToolbar>("工具条1");
        auto* panel = Find("分组框我的书架");
        QWidget* entry0 = toolbar->widgetForAction(toolbar->Entry(0));
        const int rowsBefore = window_->Bookshelf().RowCount();
        AddShelfRecord(dir_.File("db1.mdb"),
                       {Gb("外书"), Gb("某"), "1", Gb("第一章"), "1", "0", Gb("测试书库")});
        QTest::mouseClick(entry0, Qt::LeftButton);
        QVERIFY(!panel->isHidden());
        QCOMPARE(window_->Bookshelf().RowCount(), rowsBefore);
        QTest::mouseClick(entry0, Qt::LeftButton);
        QVERIFY(panel->isHidden());
        QCOMPARE(window_->Bookshelf().RowCount(), rowsBefore + 1);
        QTest::mouseClick(entry0, Qt::LeftButton);
        QTest::mouseClick(Find<QPushButton>("按钮关闭"), Qt::LeftButton);
        QVERIFY(panel->isHidden());
        // Entry 8 toggles the settings panel; separators and the search cancel do their part.
        QWidget* entry8 = toolbar->widgetForAction(toolbar->Entry(8));
        QTest::mouseClick(entry8, Qt::LeftButton);
        QVERIFY(!Find("分组框设置")->isHidden());
        QTest::mouseClick(entry8, Qt::LeftButton);
        QVERIFY(Find("分组框设置")->isHidden());
        window_->OnToolbarCommand(1);
        window_->OnToolbarCommand(10);
        QCOMPARE(Shown(), 0);
        window_->SetPanelVisible(Panel::SearchResults, true);
        QTest::mouseClick(Find<QPushButton>("按钮取消"), Qt::LeftButton);
        QVERIFY(Find("分组框搜索")->isHidden());
    }

    // Where the settings and the search results overlap, the panel shown last is the one seen.
    void panelShownLastIsInFront() {
        auto* area = Find("分组框1");
        auto* settings = Find("分组框设置");
        auto* search = Find("分组框搜索");
        const QPoint overlap = settings->geometry().intersected(search->geometry()).center();
        QVERIFY(!settings->geometry().intersected(search->geometry()).isEmpty());
        const auto panelAt = [&](const QPoint& p) {
            QWidget* w = area->childAt(p);
            while (w && w->parentWidget() != area)
                w = w->parentWidget();
            return w;
        };
        window_->SetPanelVisible(Panel::SearchResults, true);
        window_->OnToolbarCommand(8);
        QCOMPARE(panelAt(overlap), settings);
        window_->SetPanelVisible(Panel::SearchResults, false);
        window_->SetPanelVisible(Panel::SearchResults, true);
        QCOMPARE(panelAt(overlap), search);
        window_->OnToolbarCommand(8);
        window_->SetPanelVisible(Panel::SearchResults, false);
    }

    void toolbarChapterEntries() {
        auto* toolbar = Find<ReaderToolbar>("工具条1");
        MessageBoxWatcher boxes;
        QTest::mouseClick(toolbar->widgetForAction(toolbar->Entry(6)), Qt::LeftButton);
        QCOMPARE(Shown(), 1);
        QTest::mouseClick(toolbar->widgetForAction(toolbar->Entry(6)), Qt::LeftButton);
        QTest::mouseClick(toolbar->widgetForAction(toolbar->Entry(4)), Qt::LeftButton);
        QCOMPARE(Shown(), 1);
        QTest::mouseClick(toolbar->widgetForAction(toolbar->Entry(4)), Qt::LeftButton);
        QTest::mouseClick(toolbar->widgetForAction(toolbar->Entry(4)), Qt::LeftButton);
        QCOMPARE(Shown(), 0);
        QCOMPARE(boxes.Take(), QStringList{QStringLiteral("错误信息|这已经是第一章了!")});
        QVERIFY(WaitForPageText(*Find<QWebEngineView>("超文本浏览框1"), Q(ShownFileTitle(0))));
    }

    // A click or Up and Down in the chapter list only select; a double click or Enter shows.
    void chapterRowsShowOnActivationOnly() {
        auto* list = Find<QTreeView>("超级列表框章节列表");
        const int requests = site_.RequestsFor("/book/1/100/c3.html");
        const QRect row3 = RowRect(*list, 3);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row3.center());
        QCOMPARE(window_->ChapterList().SelectedRow(), 3);
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Up);
        QCOMPARE(window_->ChapterList().SelectedRow(), 3);
        QCOMPARE(Shown(), 0);
        QCOMPARE(site_.RequestsFor("/book/1/100/c3.html"), requests);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row3.center());
        QCOMPARE(Shown(), 3);
        QCOMPARE(site_.RequestsFor("/book/1/100/c3.html"), requests + 1);
    }

    void enterReleasedInEmptyNameBox() {
        auto* name = Find<QLineEdit>("编辑框书名");
        name->clear();
        MessageBoxWatcher boxes;
        QTest::keyPress(name, Qt::Key_Return);
        QCOMPARE(boxes.Seen().size(), size_t(0)); // the press alone does nothing
        QTest::keyRelease(name, Qt::Key_Return);
        QCOMPARE(boxes.Take(), QStringList{QStringLiteral("错误！|请输入书名！")});
        // Other keys released do nothing.
        QTest::keyClick(name, Qt::Key_A);
        QTest::qWait(100);
        QCOMPARE(boxes.Seen().size(), size_t(0));
    }

    void enterThatClosedTheMessageBoxDoesNotSearchAgain() {
        // The user closes "请输入书名！" with Enter: the press goes to the box, the release to the
        // name box, which has the focus back by then. That release starts no new search.
        auto* name = Find<QLineEdit>("编辑框书名");
        name->clear();
        name->setFocus();
        MessageBoxWatcher boxes([](QMessageBox& box) {
            QTest::keyPress(&box, Qt::Key_Return);
            return QMessageBox::Ok;
        });
        QTest::keyClick(name, Qt::Key_Return);
        QCOMPARE(boxes.Take(), QStringList{QStringLiteral("错误！|请输入书名！")});
        QTest::keyRelease(name, Qt::Key_Return);
        QTest::qWait(200);
        QCOMPARE(boxes.Seen().size(), size_t(0));
        // The next Enter typed in the name box searches as before.
        QTest::keyClick(name, Qt::Key_Return);
        QCOMPARE(boxes.Take(), QStringList{QStringLiteral("错误！|请输入书名！")});
    }

    void rightArrowInNameBoxMovesChapterAndCaret() {
        auto* name = Find<QLineEdit>("编辑框书名");
        name->setText(QStringLiteral("abc"));
        name->setCursorPosition(0);
        PressKey(name, Qt::Key_Right);
        ReleaseKey(name, Qt::Key_Right);
        QCOMPARE(Shown(), 1);
        QCOMPARE(name->cursorPosition(), 1);
        PressKey(name, Qt::Key_Left);
        QCOMPARE(Shown(), 0);
        QCOMPARE(name->cursorPosition(), 0);
        // Other keys move no chapter.
        PressKey(name, Qt::Key_Down);
        PressKey(name, Qt::Key_End);
        QCOMPARE(Shown(), 0);
    }

    // A key a widget leaves alone goes on to its parents as the same press: one move only.
    void keyOfferedToParentsActsOnce() {
        PressKey(Find("按钮搜索"), Qt::Key_Right);
        QCOMPARE(Shown(), 1);
        PressKey(Find("分组框1"), Qt::Key_Right);
        QCOMPARE(Shown(), 2);
    }

    // A press through the native window, with the focus in the browser view: the page hands
    // the unused key back to the window, which must not count as a second press.
    void rightArrowInBrowserViewActsOnce() {
        auto* browser = Find<QWebEngineView>("超文本浏览框1");
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        browser->setFocus();
        QVERIFY(QTest::qWaitFor(
            [&] { return browser->focusProxy()->hasFocus() || browser->hasFocus(); }));
        QTest::keyPress(window_->windowHandle(), Qt::Key_Right);
        QTest::keyRelease(window_->windowHandle(), Qt::Key_Right);
        QCOMPARE(Shown(), 1);
        QTest::qWait(500);
        QCOMPARE(Shown(), 1);
        QVERIFY(WaitForPageText(*browser, Q(ShownFileTitle(1))));
    }

    void heldKeyActsOncePerAutoRepeat() {
        auto* list = Find("超级列表框章节列表");
        PressKey(list, Qt::Key_Right);
        PressKey(list, Qt::Key_Right, true);
        PressKey(list, Qt::Key_Right, true);
        PressKey(list, Qt::Key_Right, true);
        ReleaseKey(list, Qt::Key_Right);
        QCOMPARE(Shown(), 4);
        QCOMPARE(window_->ChapterList().SelectedRow(), 4);
    }

    // Keys that arrive while a display is still reading its slow page start displays of their
    // own, and so do clicks; whatever their order, the lists stay whole and the page shown,
    // the file and the selection agree with the last display to finish.
    void reentrantKeysAndClicksDuringSlowPage() {
        auto* browser = Find<QWebEngineView>("超文本浏览框1");
        auto* name = Find<QLineEdit>("编辑框书名");
        auto* toolbar = Find<ReaderToolbar>("工具条1");
        MessageBoxWatcher boxes;
        site_.Slow("/book/1/100/c5.html", std::chrono::milliseconds(1500));
        site_.Slow("/book/1/100/c9.html", std::chrono::milliseconds(700));
        QTimer::singleShot(150, name, [&] { PressKey(name, Qt::Key_Right); });
        QTimer::singleShot(250, name, [&] { PressKey(name, Qt::Key_Right, true); });
        QTimer::singleShot(350, toolbar, [&] {
            QTest::mouseClick(toolbar->widgetForAction(toolbar->Entry(6)), Qt::LeftButton);
        });
        QTimer::singleShot(450, name, [&] { PressKey(name, Qt::Key_Left); });
        QTimer::singleShot(550, name, [&] {
            window_->ChapterList().SelectRow(9);
            QTest::keyClick(Find("超级列表框章节列表"), Qt::Key_Return); // activates row 9
        });
        QTimer::singleShot(650, name, [&] {
            QTest::mouseClick(toolbar->widgetForAction(toolbar->Entry(0)), Qt::LeftButton);
        });
        window_->ChapterList().SelectRow(5);
        QTest::keyClick(Find("超级列表框章节列表"), Qt::Key_Return); // the slow chapter 5
        site_.Slow("/book/1/100/c5.html", std::chrono::milliseconds(0));
        site_.Slow("/book/1/100/c9.html", std::chrono::milliseconds(0));
        QTest::qWait(200);

        QCOMPARE(window_->ChapterList().RowCount(), 20);
        QCOMPARE(window_->PageList().RowCount(), 20);
        const int shown = Shown();
        QVERIFY(shown >= 0 && shown < 20);
        QVERIFY(window_->ChapterList().SelectedRow() >= 0);
        const std::string file = ReadFileBytes(window_->ChapterFile());
        QVERIFY(file.find(ShownFileTitle(shown)) != std::string::npos);
        QCOMPARE(Q(window_->Workflows().Session().CurrentChapterTitle), Q(ShownFileTitle(shown)));
        QVERIFY(WaitForPageText(*browser, Q(ShownFileTitle(shown))));
        QVERIFY(boxes.Seen().empty());
        window_->SetPanelVisible(Panel::Bookshelf, false);
    }

    // The settings combo boxes store both choices when the user picks one, and show the chapter
    // again in the new look; picks made from code store nothing.
    void settingsPickStoresAndRedraws() {
        auto* fonts = Find<QComboBox>("组合框字体大小");
        auto* colours = Find<QComboBox>("组合框背景颜色");
        window_->FontSize().SelectItem(2); // from code: nothing stored, nothing chosen
        QCOMPARE(SettingsRecordCount(dir_.File("db1.mdb")), 0);
        QCOMPARE(window_->Workflows().Choices().fontSize, 0);
        window_->OnToolbarCommand(8);
        fonts->setCurrentIndex(1);
        emit fonts->activated(1);
        QCOMPARE(StoredSettings(dir_.File("db1.mdb")), std::make_pair(1LL, 0LL));
        colours->setCurrentIndex(2);
        emit colours->activated(2); // as the popup does when the user picks an item
        QCOMPARE(StoredSettings(dir_.File("db1.mdb")), std::make_pair(1LL, 2LL));
        QVERIFY(ReadFileBytes(window_->ChapterFile()).find("aliceblue") != std::string::npos);
        QVERIFY(ReadFileBytes(window_->ChapterFile()).find("<h2>") != std::string::npos);
        fonts->setCurrentIndex(0);
        emit fonts->activated(0);
        QCOMPARE(StoredSettings(dir_.File("db1.mdb")), std::make_pair(0LL, 2LL));
        QCOMPARE(SettingsRecordCount(dir_.File("db1.mdb")), 1);
        window_->OnToolbarCommand(8);
    }

    // Text typed into a settings combo box is no pick, whether or not it names an item: nothing
    // is stored and the chapter is not fetched again. An item picked from the list is a pick.
    void typingIntoSettingsComboPicksNothing() {
        auto* fonts = Find<QComboBox>("组合框字体大小");
        const auto stored = StoredSettings(dir_.File("db1.mdb"));
        const int chosen = fonts->currentIndex();
        const int fetches = site_.RequestsFor("/book/1/100/c0.html");
        window_->SetPanelVisible(Panel::Settings, true);
        fonts->setFocus();
        const auto type = [&](const QString& text) {
            fonts->setFocus();
            fonts->lineEdit()->selectAll();
            for (const QChar c : text)
                QTest::sendKeyEvent(QTest::Click, fonts->lineEdit(), Qt::Key_unknown, QString(c),
                                    Qt::NoModifier);
        };
        // A prefix the completer would fill in, a whole item, and a text that is no item, each
        // ended with Enter; then an item's text left by moving the focus away.
        for (const QString& typed :
             {QStringLiteral("中"), QStringLiteral("中字体"), QStringLiteral("小字体")}) {
            type(typed);
            QTest::keyClick(fonts->lineEdit(), Qt::Key_Return);
        }
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        type(QStringLiteral("默认字体"));
        Find("编辑框书名")->setFocus();
        QVERIFY(!fonts->lineEdit()->hasFocus());
        QTest::qWait(100);
        QCOMPARE(fonts->currentIndex(), chosen);
        QCOMPARE(StoredSettings(dir_.File("db1.mdb")), stored);
        QCOMPARE(site_.RequestsFor("/book/1/100/c0.html"), fetches);

        fonts->showPopup();
        QAbstractItemView* list = fonts->view();
        QVERIFY(QTest::qWaitForWindowExposed(list->window()));
        const QRect item = list->visualRect(list->model()->index(1, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
        QCOMPARE(fonts->currentIndex(), 1);
        QCOMPARE(StoredSettings(dir_.File("db1.mdb")).first, 1LL);
        QCOMPARE(site_.RequestsFor("/book/1/100/c0.html"), fetches + 1);
    }

    // Alt with an arrow is a system key and turns no page; Ctrl and Shift with an arrow do.
    void altArrowTurnsNoPage() {
        auto* list = Find("超级列表框章节列表");
        const struct {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            int shown;
        } presses[] = {
            {Qt::Key_Right, Qt::AltModifier, 0},
            {Qt::Key_Right, Qt::ControlModifier, 1},
            {Qt::Key_Right, Qt::ShiftModifier, 2},
            {Qt::Key_Left, Qt::AltModifier, 2},
            {Qt::Key_Left, Qt::AltModifier | Qt::ShiftModifier, 2},
            {Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier, 1},
        };
        for (const auto& press : presses) {
            PressKey(list, press.key, false, press.modifiers);
            ReleaseKey(list, press.key, false, press.modifiers);
            QCOMPARE(Shown(), press.shown);
        }
    }

    // A search with an empty name while another is still waiting for its answer only empties
    // the list and says so; the running search then fills the list and shows the panel.
    void emptySearchLeavesTheRunningOneAlone() {
        auto* name = Find<QLineEdit>("编辑框书名");
        auto* search = Find<QPushButton>("按钮搜索");
        site_.Put("/search", BookRow(Gb("书甲"), Gb("作者甲"), "100", "1"),
                  std::chrono::milliseconds(800));
        MessageBoxWatcher boxes;
        QTimer::singleShot(200, search, [&] {
            name->clear();
            QTest::mouseClick(search, Qt::LeftButton);
        });
        name->setText(QStringLiteral("书甲"));
        QTest::mouseClick(search, Qt::LeftButton);
        QCOMPARE(boxes.Take(), QStringList{QStringLiteral("错误！|请输入书名！")});
        QVERIFY(window_->IsPanelVisible(Panel::SearchResults));
        QCOMPARE(window_->SearchResults().RowCount(), 1);
        QCOMPARE(Q(window_->SearchResults().CellText(0, 0)), QStringLiteral("书甲"));
        QCOMPARE(window_->Workflows().Found().bookIds, std::vector<Text>{"100"});
        site_.Put("/search", BookRow(Gb("书甲"), Gb("作者甲"), "100", "1"));
    }

    // Right arrow while the close question is open: the next chapter is shown all the same, and
    // the window closes after the answer.
    void closeQuestionStillMovesChapters() {
        auto* browser = Find<QWebEngineView>("超文本浏览框1");
        QVERIFY(QFileInfo::exists(QString::fromStdString(window_->ChapterFile())));
        MessageBoxWatcher boxes([&](QMessageBox& box) {
            if (box.standardButtons().testFlag(QMessageBox::Yes)) {
                QTest::keyPress(box.windowHandle(), Qt::Key_Right);
                QTest::keyRelease(box.windowHandle(), Qt::Key_Right);
            }
            return box.standardButtons().testFlag(QMessageBox::Yes) ? QMessageBox::No
                                                                    : QMessageBox::Ok;
        });
        QVERIFY(window_->close());
        QCOMPARE(boxes.Take(), QStringList{QStringLiteral("提示|不存在此图书，是否加入书架？")});
        QCOMPARE(Shown(), 1);
        QVERIFY(window_->isHidden());
        // The chapter shown during the question wrote the page again after its deletion.
        QVERIFY(ReadFileBytes(window_->ChapterFile()).find(ShownFileTitle(1)) != std::string::npos);
        QVERIFY(window_->IsArrowKeyHookInstalled());
        window_.reset();
        Q_UNUSED(browser);
    }
};

VELTRANE_WIDGET_TEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
