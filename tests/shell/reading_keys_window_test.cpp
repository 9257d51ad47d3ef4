// Reading with the keyboard alone in the real window: Space and Page Down scroll and turn to the
// next chapter at the bottom, Shift+Space turns back at the top, F11 reads full screen and Escape
// leaves it or closes the panel in front, Ctrl+F finds text in the chapter; and a screen reader
// finds a name on every control it can reach.

#include "reading/preferences/reading_comfort.h"
#include "reading/reader.h"
#include "reading/reading_fixture.h"
#include "shell/main_window.h"
#include "shell/preferences/reading_comfort_controls.h"
#include "shell/preferences/replacement_rules_dialog.h"
#include "shell/reading_keys.h"
#include "shell_test_support.h"
#include "support/temp_dir.h"
#include "text/codepage.h"

#include <QAccessible>
#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QToolBar>
#include <QTreeView>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

using namespace veltrane;
using namespace veltrane::test;

namespace {

// A chapter far taller than the view.
Text LongChapter() {
    Text page = "<html><body><h1>" + Gb("长章") + "</h1><div id=\"content\">";
    for (int i = 0; i < 200; ++i)
        page += "<p>" + Gb("一段又一段") + "</p>";
    return page + "</div></body></html>";
}

// Where keys typed now go: the focused widget (the view's inner widget for the page).
QWidget* Focused() {
    return QApplication::focusWidget();
}

void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QWidget* target = Focused();
    QVERIFY(target);
    QTest::keyClick(target, key, modifiers);
}

} // namespace

class ReadingKeysWindowTest : public QObject {
    Q_OBJECT

    TempDir dir_;
    TestSite site_;
    MessageBoxWatcher boxes_; // the close's question about shelving the book is answered

    std::unique_ptr<MainWindow> Start() {
        return StartWindow(dir_.Path().string(),
                           {.waitForStartPage = true, .activate = true, .beforeShow = {}});
    }
    static QWebEngineView& Browser(MainWindow& w) {
        return *w.findChild<QWebEngineView*>(QStringLiteral("超文本浏览框1"));
    }
    static int ScrollTop(MainWindow& w) {
        auto top = std::make_shared<int>(-1);
        Browser(w).page()->runJavaScript(QStringLiteral("document.scrollingElement.scrollTop"),
                                         QWebEngineScript::ApplicationWorld,
                                         [top](const QVariant& v) { *top = v.toInt(); });
        (void)QTest::qWaitFor([&] { return *top != -1; }, 5000);
        return *top;
    }
    static int Shown(MainWindow& w) { return w.Workflows().Session().CurrentChapterIndex; }
    static void Open(MainWindow& w, const char* name, int row) {
        w.SetBookName(Gb(name));
        w.Workflows().SearchBooks();
        w.SearchResults().SelectRow(row);
        w.Workflows().OpenSelectedBook();
    }
    // The view has the page and the keyboard focus.
    static bool ReadyToRead(MainWindow& w, const QString& text) {
        return WaitForPageText(Browser(w), text) &&
               QTest::qWaitFor([&] { return Browser(w).isAncestorOf(Focused()); }, 5000);
    }

private slots:
    void initTestCase() {
        const std::string base = site_.Url("/").substr(0, site_.Url("/").size() - 1);
        WriteSiteProfiles(dir_.File("sk.mdb"), {TestProfile(Gb("测试书库"), base)});
        site_.Put("/search", BookRow(Gb("短书"), Gb("作者甲"), "100", "1") +
                                 BookRow(Gb("长书"), Gb("作者乙"), "300", "3"));
        site_.Put("/book/3/300/c0.html", LongChapter());
    }
    // Each case sees only its own boxes: the earlier cases' windows asked on closing whether to
    // shelve their book.
    void init() { (void)boxes_.Take(); }

    void spaceScrollsThenTurnsAndShiftSpaceTurnsBack() {
        auto window = Start();
        Open(*window, "长书", 1);
        QVERIFY(ReadyToRead(*window, QStringLiteral("一段又一段")));
        Press(Qt::Key_Space);
        QVERIFY(QTest::qWaitFor([&] { return ScrollTop(*window) > 0; }, 5000));
        QCOMPARE(Shown(*window), 0);
        Press(Qt::Key_PageUp);
        QVERIFY(QTest::qWaitFor([&] { return ScrollTop(*window) == 0; }, 5000));
        QCOMPARE(Shown(*window), 0);
        // Screen by screen to the bottom, and then on to the next chapter.
        for (int i = 0; i < 100 && Shown(*window) == 0; ++i) {
            Press(i % 2 ? Qt::Key_PageDown : Qt::Key_Space);
            QTest::qWait(50);
        }
        QCOMPARE(Shown(*window), 1);
        QVERIFY(ReadyToRead(*window, TextToQString(ChapterTitle("300", 1))));
        // The short chapter 1 is at its top and bottom at once.
        Press(Qt::Key_Space, Qt::ShiftModifier);
        QVERIFY(QTest::qWaitFor([&] { return Shown(*window) == 0; }, 5000));
        window->close();
    }

    void escapeClosesPanelsAndLeavesFullScreen() {
        auto window = Start();
        Open(*window, "短书", 0);
        QVERIFY(ReadyToRead(*window, TextToQString(ChapterTitle("100", 0))));
        const QRect browserPlace = Browser(*window).geometry();
        window->SetPanelVisible(Panel::Settings, true);
        window->SetPanelVisible(Panel::Bookshelf, true);
        Press(Qt::Key_Escape);
        QVERIFY(!window->IsPanelVisible(Panel::Bookshelf));
        QVERIFY(window->IsPanelVisible(Panel::Settings));
        Press(Qt::Key_Escape);
        QVERIFY(!window->IsPanelVisible(Panel::Settings));

        Press(Qt::Key_F11);
        QVERIFY(window->IsReadingFullScreen());
        QVERIFY(window->findChild<QToolBar*>(QStringLiteral("工具条1"))->isHidden());
        QVERIFY(window->findChild<QTreeView*>(QStringLiteral("超级列表框章节列表"))->isHidden());
        QVERIFY(
            QTest::qWaitFor([&] { return Browser(*window).width() >= window->width() - 8; }, 5000));
        Press(Qt::Key_Escape);
        QVERIFY(!window->IsReadingFullScreen());
        QVERIFY(!window->findChild<QToolBar*>(QStringLiteral("工具条1"))->isHidden());
        QVERIFY(QTest::qWaitFor([&] { return Browser(*window).geometry() == browserPlace; }, 5000));
        window->close();
    }

    void ctrlFFindsInTheChapter() {
        auto window = Start();
        Open(*window, "短书", 0);
        QVERIFY(ReadyToRead(*window, QStringLiteral("第二段")));
        Press(Qt::Key_F, Qt::ControlModifier);
        QInputDialog* find = window->Keys().FindBox();
        QVERIFY(find && find->isVisible());
        int matches = -1;
        connect(
            Browser(*window).page(), &QWebEnginePage::findTextFinished, this,
            [&](const QWebEngineFindTextResult& result) { matches = result.numberOfMatches(); });
        find->setTextValue(QStringLiteral("第二段"));
        find->accept();
        QVERIFY(QTest::qWaitFor([&] { return matches != -1; }, 5000));
        QCOMPARE(matches, 1);
        window->close();
    }

    // Search, open, night theme with indent and traditional script, full screen, Space to the
    // next chapter, and shelve: no mouse on the way.
    void readWithoutMouse() {
        auto window = Start();
        ReadingComfort comfort;
        comfort.style.theme = ReadingTheme::Night;
        comfort.style.indentCharacters = 2;
        comfort.script = ScriptConversion::ToTraditional;
        window->Comfort().Apply(comfort);
        auto* name = window->findChild<QLineEdit*>(QStringLiteral("编辑框书名"));
        name->setFocus();
        name->insert(QStringLiteral("短书"));
        QTest::keyClick(name, Qt::Key_Return);
        QVERIFY(window->IsPanelVisible(Panel::SearchResults));
        // Tab walks from the name box through the search bar to the results and their button.
        QWidget* results = window->findChild<QTreeView*>(QStringLiteral("超级列表框搜索结果"));
        for (int i = 0; i < 8 && Focused() != results; ++i)
            Press(Qt::Key_Tab);
        QCOMPARE(Focused(), results);
        Press(Qt::Key_Home);
        QCOMPARE(window->SearchResults().SelectedRow(), 0);
        Press(Qt::Key_Tab);
        QCOMPARE(Focused(), window->findChild<QWidget*>(QStringLiteral("按钮确定")));
        Press(Qt::Key_Space);
        QVERIFY(WaitForPageText(Browser(*window), QStringLiteral("第1章 風起100")));
        QVERIFY(QTest::qWaitFor([&] { return Focused() == Browser(*window).focusProxy(); }, 5000));
        Press(Qt::Key_F11);
        QVERIFY(window->IsReadingFullScreen());
        Press(Qt::Key_Space);
        QVERIFY(QTest::qWaitFor([&] { return Shown(*window) == 1; }, 5000));
        QVERIFY(ReadyToRead(*window, QStringLiteral("第2章 風起100")));
        Press(Qt::Key_Escape);
        QVERIFY(!window->IsReadingFullScreen());
        // Shift+Tab back from the view reaches the toolbar's 加入书架 through the controls.
        QWidget* add = window->findChild<QToolBar*>(QStringLiteral("工具条1"))
                           ->widgetForAction(window->findChild<QToolBar*>()->actions().at(2));
        for (int i = 0; i < 10 && Focused() != add; ++i)
            Press(Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(Focused(), add);
        Press(Qt::Key_Space);
        const QStringList boxes = boxes_.Take();
        QCOMPARE(boxes.join(u'\n'), QStringLiteral("提示|添加成功"));
        QCOMPARE(ShelfRecords(dir_.File("db1.mdb")).size(), size_t(1));
        window->Comfort().Apply({});
        window->close();
    }

    // Every control a user can reach or act on has a name a screen reader can say: in the window
    // and in the replacement rules dialog, with a rule in its table.
    void everyInteractiveControlIsNamed() {
        auto window = Start();
        for (const Panel panel : {Panel::Bookshelf, Panel::Settings, Panel::SearchResults})
            window->SetPanelVisible(panel, true);
        window->Comfort().ApplyRules({{Gb("广告"), false, {}, RuleScope::AllBooks, {}, {}}});
        ReplacementRulesDialog& rules = window->Comfort().OpenRulesDialog();
        QVERIFY(QTest::qWaitForWindowExposed(&rules));
        QStringList unnamed;
        int walked = 0;
        std::function<void(QAccessibleInterface*, const QString&)> walk =
            [&](QAccessibleInterface* node, const QString& path) {
                if (!node || !node->isValid())
                    return;
                ++walked;
                const QAccessible::Role role = node->role();
                const QString name = node->text(QAccessible::Name);
                const QString here = path + "/" + name;
                const bool interactive =
                    node->state().focusable ||
                    (role == QAccessible::PushButton || role == QAccessible::ComboBox ||
                     role == QAccessible::EditableText || role == QAccessible::SpinBox ||
                     role == QAccessible::List || role == QAccessible::Tree ||
                     role == QAccessible::Table || role == QAccessible::Grouping);
                if (interactive && !node->state().invisible && name.trimmed().isEmpty())
                    unnamed << QStringLiteral("%1 (role %2, %3)")
                                   .arg(path)
                                   .arg(int(role))
                                   .arg(node->object() ? node->object()->objectName() : QString());
                // The page's own content is the web engine's to describe.
                if (role == QAccessible::WebDocument || role == QAccessible::Document)
                    return;
                // Rows and cells of a list speak their text; the walk need not read them all.
                if (role == QAccessible::Tree || role == QAccessible::Table ||
                    role == QAccessible::List)
                    return;
                for (int i = 0; i < node->childCount(); ++i)
                    walk(node->child(i), here);
            };
        walk(QAccessible::queryAccessibleInterface(window.get()), {});
        QVERIFY(walked > 20);
        const int inWindow = walked;
        walk(QAccessible::queryAccessibleInterface(&rules), {});
        QVERIFY(walked > inWindow + 8);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join("\n")));
        window->Comfort().ApplyRules({});
    }
};

VELTRANE_WIDGET_TEST_MAIN(ReadingKeysWindowTest)
#include "reading_keys_window_test.moc"
