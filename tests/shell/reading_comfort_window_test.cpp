// The reader's comfort choices in the real window: the style dialog previews on the page and
// keeps its choices in comfort.db, each theme colours the page (and night the whole window), and
// the script conversion shows the chapter, the chapter list and the results in the other script
// while the bookmark keeps the site's own text. With nothing chosen, 1.html and db1.mdb are as
// they always were.

#include "reading/preferences/reading_comfort.h"
#include "reading/reader.h"
#include "reading/reading_fixture.h"
#include "shell/book/reading_notice.h"
#include "shell/main_window.h"
#include "shell/preferences/reading_comfort_controls.h"
#include "shell/preferences/reading_style_dialog.h"
#include "shell_test_support.h"
#include "store/sqlite_handle.h"
#include "support/temp_dir.h"
#include "text/codepage.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace veltrane;
using namespace veltrane::test;

namespace {

QString Q(const Text& gb) {
    return TextToQString(gb);
}

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A chapter in paragraphs, as most sites give one, so indent and paragraph spacing show.
Text ParagraphChapter() {
    return "<html><body><h1>" + Gb("第一章 风起") + "</h1><div id=\"content\"><p>" + Gb("第一段") +
           "</p><p>" + Gb("第二段") + "</p></div></body></html>";
}

// The page's computed value of a CSS property, on the first element matching `selector`.
QString Computed(QWebEngineView& view, const char* selector, const char* property) {
    return EvaluateInPage(view, QStringLiteral("getComputedStyle(document.querySelector('%1'))"
                                               ".getPropertyValue('%2')")
                                    .arg(QLatin1String(selector), QLatin1String(property)))
        .toString();
}

// Waits for the page to show `property` of `selector` as `value` (styles apply after a load).
bool WaitForComputed(QWebEngineView& view, const char* selector, const char* property,
                     const QString& value) {
    return QTest::qWaitFor([&] { return Computed(view, selector, property) == value; }, 10000);
}

// A computed length of the first paragraph in units of its font size.
double InEm(QWebEngineView& view, const char* selector, const char* property) {
    return EvaluateInPage(view,
                          QStringLiteral("(function () { var s = getComputedStyle("
                                         "document.querySelector('%1'));"
                                         " return parseFloat(s.%2) / parseFloat(s.fontSize); })()")
                              .arg(QLatin1String(selector), QLatin1String(property)))
        .toDouble();
}

QString Rgb(const char* hex) {
    const QColor c = QColor::fromString(QLatin1String(hex));
    return QStringLiteral("rgb(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

// The colour the widget paints at `point`, from a picture of the widget.
QColor PaintedAt(QWidget& widget, QPoint point) {
    return widget.grab().toImage().pixelColor(point);
}

bool IsDark(const QColor& c) {
    return c.lightness() < 80;
}

} // namespace

class ReadingComfortWindowTest : public QObject {
    Q_OBJECT

    TempDir dir_;
    TestSite site_;
    MessageBoxWatcher boxes_; // answers the close's question about shelving the book

    std::unique_ptr<MainWindow> Start() { return StartWindow(dir_.Path().string()); }
    static QWebEngineView& Browser(MainWindow& w) {
        return *w.findChild<QWebEngineView*>(QStringLiteral("超文本浏览框1"));
    }
    // Searches for `name` and opens result row `row`; its first chapter is then shown.
    static void Open(MainWindow& w, const char* name, int row = 0) {
        w.SetBookName(Gb(name));
        w.Workflows().SearchBooks();
        w.SearchResults().SelectRow(row);
        w.Workflows().OpenSelectedBook();
    }
    static ReadingStyleDialog& DialogFromButton(MainWindow& w) {
        w.OnToolbarCommand(8);
        QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("按钮阅读样式")),
                          Qt::LeftButton);
        auto* dialog = w.findChild<ReadingStyleDialog*>(QStringLiteral("对话框阅读样式"));
        Q_ASSERT(dialog);
        return *dialog;
    }
    template <typename Box> static Box& In(QDialog& dialog, const char* name) {
        return *dialog.findChild<Box*>(QString::fromUtf8(name));
    }

private slots:
    void initTestCase() {
        const std::string base = site_.Url("/").substr(0, site_.Url("/").size() - 1);
        WriteSiteProfiles(dir_.File("sk.mdb"), {TestProfile(Gb("测试书库"), base)});
        site_.Put("/search", BookRow(Gb("风云书"), Gb("張三"), "100", "1") +
                                 BookRow(Gb("书甲"), Gb("作者乙"), "200", "2"));
        site_.Put("/book/2/200/c0.html", ParagraphChapter());
    }

    void cleanup() {
        std::filesystem::remove(dir_.File(kComfortDatabaseFile));
        WriteReaderSettings(dir_.File("db1.mdb"), 0, 0); // a colour chosen stays with its case
    }

    // Nothing chosen: the page file holds exactly the specified page, no table is added to
    // db1.mdb and no comfort.db is made.
    void defaultsLeavePageAndDatabaseAsTheyWere() {
        auto window = Start();
        const std::string db1Bytes = FileBytes(dir_.File("db1.mdb"));
        Open(*window, "风云书");
        QVERIFY(WaitForPageText(Browser(*window), Q(ChapterTitle("100", 0))));
        QCOMPARE(FileBytes(window->ChapterFile()),
                 ChapterPageText(0, 0, ChapterTitle("100", 0), ChapterBody("100", 0)));
        QVERIFY(!std::filesystem::exists(dir_.File(kComfortDatabaseFile)));
        QCOMPARE(window->Comfort().Comfort(), ReadingComfort{});
        QVERIFY(window->Comfort().Rules().empty());
        QVERIFY(window->Comfort().Notice().isHidden());
        QVERIFY(FileBytes(dir_.File("db1.mdb")) == db1Bytes);
        QCOMPARE(QApplication::palette().color(QPalette::Window),
                 QApplication::style()->standardPalette().color(QPalette::Window));
        window->close();
        SqliteConnection db1;
        QVERIFY(db1.Open(dir_.File("db1.mdb"), SqliteOpenMode::ReadOnly));
        QStringList tables;
        SqliteStatement names(db1, "SELECT name FROM sqlite_master WHERE type = 'table' "
                                   "ORDER BY name");
        while (names.Next())
            tables << QString::fromUtf8(names.Utf8At(0));
        QCOMPARE(tables, (QStringList{QStringLiteral("书签列表"), QStringLiteral("设置")}));
    }

    // A comfort.db of a newer reader is read by no one here and changed by no one: the reader
    // starts with the defaults, says why over the page, and a choice kept meanwhile fails.
    void aNewerComfortFileIsSaidAndLeftAlone() {
        {
            SqliteConnection comfort;
            QVERIFY(comfort.Open(dir_.File(kComfortDatabaseFile), SqliteOpenMode::ReadWriteCreate));
            QVERIFY(comfort.Execute("CREATE TABLE reading_choice (name TEXT PRIMARY KEY, value "
                                    "TEXT NOT NULL); INSERT INTO reading_choice VALUES ('theme', "
                                    "'3'); PRAGMA user_version = 7"));
        }
        const std::string before = FileBytes(dir_.File(kComfortDatabaseFile));
        auto window = Start();
        const QString said = window->Comfort().Notice().Said();
        QVERIFY2(said.startsWith(QStringLiteral("无法使用 comfort.db：")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("user_version 7")), qPrintable(said));
        QCOMPARE(window->Comfort().Comfort(), ReadingComfort{});
        ReadingComfort night;
        night.style.theme = ReadingTheme::Night;
        QVERIFY(!window->Comfort().Keep(night));
        window->close();
        QVERIFY(FileBytes(dir_.File(kComfortDatabaseFile)) == before);
    }

    // The dialog's changes show on the page at once; Cancel puts the page back, OK keeps the
    // choices for the next run.
    void dialogPreviewsRevertsAndKeeps() {
        auto window = Start();
        Open(*window, "书甲", 1);
        QWebEngineView& view = Browser(*window);
        QVERIFY(WaitForPageText(view, QStringLiteral("第二段")));
        QCOMPARE(Computed(view, "p", "text-indent"), QStringLiteral("0px"));

        ReadingStyleDialog& dialog = DialogFromButton(*window);
        In<QComboBox>(dialog, "组合框首行缩进").setCurrentIndex(1);
        In<QDoubleSpinBox>(dialog, "数值框行距").setValue(2.0);
        QVERIFY(QTest::qWaitFor([&] { return InEm(view, "p", "textIndent") == 2.0; }, 10000));
        QCOMPARE(InEm(view, "p", "lineHeight"), 2.0);
        // The page file keeps its bytes: the style is the view's, not the file's.
        QVERIFY(FileBytes(window->ChapterFile()).find("style") == std::string::npos);

        dialog.reject();
        QVERIFY(WaitForComputed(view, "p", "text-indent", QStringLiteral("0px")));
        QVERIFY(!std::filesystem::exists(dir_.File(kComfortDatabaseFile)));

        ReadingStyleDialog& again = DialogFromButton(*window);
        In<QComboBox>(again, "组合框首行缩进").setCurrentIndex(1);
        In<QComboBox>(again, "组合框主题").setCurrentIndex(1); // 护眼
        QTest::mouseClick(
            In<QDialogButtonBox>(again, "按钮组阅读样式").button(QDialogButtonBox::Ok),
            Qt::LeftButton);
        QVERIFY(std::filesystem::exists(dir_.File(kComfortDatabaseFile)));
        window->close();
        window.reset();

        auto next = Start();
        QCOMPARE(next->Comfort().Comfort().style.indentCharacters, 2);
        QCOMPARE(next->Comfort().Comfort().style.theme, ReadingTheme::EyeCare);
        Open(*next, "书甲", 1);
        QVERIFY(WaitForPageText(Browser(*next), QStringLiteral("第二段")));
        QVERIFY(WaitForComputed(Browser(*next), "body", "background-color", Rgb("#C7EDCC")));
        QVERIFY(Computed(Browser(*next), "p", "text-indent") != QStringLiteral("0px"));
        next->Comfort().Apply({});
    }

    // Each theme: the page's colours, and for night the window's too, at known points of the
    // screen. The day theme leaves the chosen background colour (经典淡蓝 here) on the page.
    void themesColourPageAndWindow_data() {
        QTest::addColumn<int>("theme");
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("darkWindow");
        QTest::newRow("日间") << int(ReadingTheme::Day) << Rgb("aliceblue") << false;
        QTest::newRow("护眼") << int(ReadingTheme::EyeCare) << Rgb("#C7EDCC") << false;
        QTest::newRow("羊皮纸") << int(ReadingTheme::Sepia) << Rgb("#F4ECD8") << false;
        QTest::newRow("夜间") << int(ReadingTheme::Night) << Rgb("#1E1F22") << true;
    }
    void themesColourPageAndWindow() {
        QFETCH(int, theme);
        QFETCH(QString, page);
        QFETCH(bool, darkWindow);
        auto window = Start();
        window->Workflows().ChooseBackground(2); // 经典淡蓝
        Open(*window, "书甲", 1);
        QWebEngineView& view = Browser(*window);
        QVERIFY(WaitForPageText(view, QStringLiteral("第二段")));
        ReadingComfort comfort;
        comfort.style.theme = static_cast<ReadingTheme>(theme);
        window->Comfort().Apply(comfort);
        QVERIFY(WaitForComputed(view, "body", "background-color", page));

        auto* chapters = window->findChild<QTreeView*>(QStringLiteral("超级列表框章节列表"));
        const QColor list = PaintedAt(*chapters->viewport(),
                                      chapters->viewport()->rect().bottomLeft() + QPoint(4, -4));
        const QColor toolbar = PaintedAt(*window, QPoint(window->width() - 4, 2));
        QCOMPARE(IsDark(list), darkWindow);
        QCOMPARE(IsDark(toolbar), darkWindow);
        // The chapter shown stays selected in the list while the page has the focus: that row
        // takes the theme's colours as well, not a light bar left from the day palette.
        const QRect selected = chapters->visualRect(chapters->model()->index(0, 0));
        QCOMPARE(IsDark(PaintedAt(*chapters->viewport(), selected.topRight() + QPoint(-2, 2))),
                 darkWindow);
        // The browser engine draws the page's scroll bar after the page's colour scheme.
        QVERIFY(WaitForComputed(view, "html", "color-scheme",
                                darkWindow ? QStringLiteral("dark") : QStringLiteral("normal")));
        window->Comfort().Apply({});
        QVERIFY(!IsDark(QApplication::palette().color(QPalette::Window)));
    }

    // 夜间 over every state a row of a list can be in: the lists' own palettes (which they hold
    // apart from the application's) in every colour group, and rows painted current without a
    // selection, selected with and without the focus. Back in 日间 the lists are light again.
    void nightCoversEveryListState() {
        auto window = Start();
        window->OnToolbarCommand(0); // the shelf, so its list is shown too
        Open(*window, "书甲", 1);
        QVERIFY(WaitForPageText(Browser(*window), QStringLiteral("第二段")));
        ReadingComfort night;
        night.style.theme = ReadingTheme::Night;
        window->Comfort().Apply(night);
        const char* lists[] = {"超级列表框章节列表", "超级列表框书架", "超级列表框搜索结果"};
        for (const char* name : lists) {
            auto* list = window->findChild<QTreeView*>(QString::fromUtf8(name));
            QVERIFY2(list, name);
            const QPalette p = list->palette();
            for (const QPalette::ColorGroup group :
                 {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
                const QString where =
                    QString::fromUtf8(name) + QStringLiteral(" group %1").arg(group);
                // Rows, alternate rows, current and hovered rows are drawn on these.
                for (const QPalette::ColorRole role :
                     {QPalette::Base, QPalette::AlternateBase, QPalette::Window, QPalette::Button})
                    QVERIFY2(IsDark(p.color(group, role)), qPrintable(where));
                QVERIFY2(!IsDark(p.color(group, QPalette::Text)) || group == QPalette::Disabled,
                         qPrintable(where));
                // The selection is a colour of its own, never the day's white or light blue.
                QVERIFY2(p.color(group, QPalette::Highlight).lightness() < 150, qPrintable(where));
                QVERIFY2(!IsDark(p.color(group, QPalette::HighlightedText)), qPrintable(where));
            }
            // Selected without the focus: like any other row.
            QCOMPARE(p.color(QPalette::Inactive, QPalette::Highlight),
                     p.color(QPalette::Inactive, QPalette::Base));
        }

        // Painted: row 0 selected, row 1 current without a selection, with and without focus.
        auto* chapters = window->findChild<QTreeView*>(QStringLiteral("超级列表框章节列表"));
        QVERIFY(chapters->model()->rowCount() >= 2);
        const auto rowColour = [&](int row) {
            const QRect r = chapters->visualRect(chapters->model()->index(row, 0));
            return PaintedAt(*chapters->viewport(), r.topRight() + QPoint(-2, 2));
        };
        chapters->selectionModel()->select(chapters->model()->index(0, 0),
                                           QItemSelectionModel::ClearAndSelect |
                                               QItemSelectionModel::Rows);
        chapters->selectionModel()->setCurrentIndex(chapters->model()->index(1, 0),
                                                    QItemSelectionModel::NoUpdate);
        for (const bool focused : {true, false}) {
            if (focused)
                chapters->setFocus();
            else
                window->findChild<QLineEdit*>(QStringLiteral("编辑框书名"))->setFocus();
            QVERIFY2(rowColour(0).lightness() < 150, focused ? "selected, focus" : "selected");
            QVERIFY2(IsDark(rowColour(1)), focused ? "current, focus" : "current");
        }
        Screenshot(*window, "night-lists");

        window->Comfort().Apply({});
        for (const char* name : lists) {
            auto* list = window->findChild<QTreeView*>(QString::fromUtf8(name));
            QVERIFY2(!IsDark(list->palette().color(QPalette::Active, QPalette::Base)), name);
        }
    }

    // Traditional script shown for a simplified site and simplified for traditional text: the
    // results, the chapter list and the chapter; the bookmark keeps the site's text.
    void scriptConversionBothWays() {
        auto window = Start();
        ReadingComfort traditional;
        traditional.script = ScriptConversion::ToTraditional;
        QVERIFY(window->Comfort().Keep(traditional));
        Open(*window, "风云书");
        auto* results = window->findChild<QTreeView*>(QStringLiteral("超级列表框搜索结果"));
        QCOMPARE(ShownText(*results, 0, 0), QStringLiteral("風雲書"));
        QCOMPARE(ShownText(*results, 0, 1), QStringLiteral("張三"));
        auto* chapters = window->findChild<QTreeView*>(QStringLiteral("超级列表框章节列表"));
        QCOMPARE(ShownText(*chapters, 0, 0), QStringLiteral("第1章 風起100"));
        if (!WaitForPageText(Browser(*window), QStringLiteral("第1章 風起100")))
            QCOMPARE(PageText(Browser(*window)), Q(FileBytes(window->ChapterFile())));
        QCOMPARE(Q(window->Workflows().Session().CurrentChapterTitle), Q(ChapterTitle("100", 0)));
        QCOMPARE(Q(window->ChapterList().CellText(0, 0)), Q(ChapterTitle("100", 0)));

        ReadingComfort simplified;
        simplified.script = ScriptConversion::ToSimplified;
        window->Comfort().Apply(simplified);
        QCOMPARE(ShownText(*results, 0, 1), QStringLiteral("张三"));
        QCOMPARE(ShownText(*chapters, 0, 0), QStringLiteral("第1章 风起100"));
        // The chapter shown is drawn again in the new script.
        QVERIFY(WaitForPageText(Browser(*window), QStringLiteral("第1章 风起100")));
        window->Comfort().Apply({});
        QCOMPARE(ShownText(*results, 0, 1), QStringLiteral("張三"));
    }
};

VELTRANE_WIDGET_TEST_MAIN(ReadingComfortWindowTest)
#include "reading_comfort_window_test.moc"
