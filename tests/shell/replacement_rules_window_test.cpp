// The reader's replacement rules in the real window: a rule of each scope changes the chapter
// shown only in the books it covers, the copy in books.db stays as the site gave it while an
// export carries the replaced text, the dialog applies, refuses, orders, imports and exports
// rules, and a rule that would blank the chapter is left out with a word on the page.

#include "reading/preferences/reading_comfort.h"
#include "reading/preferences/replacement_rules.h"
#include "reading/reader.h"
#include "reading/reading_fixture.h"
#include "shell/book/reading_notice.h"
#include "shell/main_window.h"
#include "shell/preferences/reading_comfort_controls.h"
#include "shell/preferences/replacement_rules_dialog.h"
#include "shell/shelf/offline_shelf.h"
#include "shell_test_support.h"
#include "store/book_store.h"
#include "support/temp_dir.h"
#include "text/codepage.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QWebEngineView>
#include <filesystem>
#include <fstream>

using namespace veltrane;
using namespace veltrane::test;

namespace {

QString Q(const Text& gb) {
    return TextToQString(gb);
}

ReplacementRule Rule(const char* pattern, const char* replacement, bool regex = false) {
    return {Gb(pattern), regex, Gb(replacement), RuleScope::AllBooks, {}, {}};
}

ReplacementRule Scoped(ReplacementRule rule, RuleScope scope, const char* site,
                       const char* book = "") {
    rule.scope = scope;
    rule.siteName = Gb(site);
    rule.bookName = Gb(book);
    return rule;
}

// Chapter 0 of book `id` as the page shows it with 第二段 replaced or not.
Text PageOf(const std::string& id, bool replaced) {
    Text body = ChapterBody(id, 0);
    if (replaced)
        body = TextReplaceAll(body, Gb("第二段"), Gb("第贰段"));
    return ChapterPageText(0, 0, ChapterTitle(id, 0), body);
}

} // namespace

class ReplacementRulesWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<TestSite> site_;

    std::unique_ptr<MainWindow> Start() { return StartWindow(dir_->Path().string()); }
    static QWebEngineView& Browser(MainWindow& w) {
        return *w.findChild<QWebEngineView*>(QStringLiteral("超文本浏览框1"));
    }
    // Searches the site and opens result row `row` (风云书 0, 书甲 1); its chapter 0 is shown.
    static void Open(MainWindow& w, int row) {
        w.SetBookName(Gb("书"));
        w.Workflows().SearchBooks();
        w.SearchResults().SelectRow(row);
        w.Workflows().OpenSelectedBook();
    }
    static ReplacementRulesDialog& DialogFromButton(MainWindow& w) {
        if (!w.IsPanelVisible(Panel::Settings))
            w.OnToolbarCommand(8);
        QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("按钮替换规则")),
                          Qt::LeftButton);
        auto* dialog = w.findChild<ReplacementRulesDialog*>(QStringLiteral("对话框替换规则"));
        Q_ASSERT(dialog);
        return *dialog;
    }
    static void Click(QDialog& dialog, const char* name) {
        QTest::mouseClick(dialog.findChild<QPushButton*>(QString::fromUtf8(name)), Qt::LeftButton);
    }
    static void Click(QDialog& dialog, QDialogButtonBox::StandardButton which) {
        QTest::mouseClick(
            dialog.findChild<QDialogButtonBox*>(QStringLiteral("按钮组替换规则"))->button(which),
            Qt::LeftButton);
    }
    // The scope box open on a row of the rules table.
    static QComboBox& ScopeOf(ReplacementRulesDialog& dialog, int row) {
        QComboBox* box = dialog.ScopeBox(row);
        if (!box)
            qFatal("no scope box on row %d", row);
        return *box;
    }
    static void Edit(ReplacementRulesDialog& dialog, int row, int column, const QString& text) {
        QAbstractItemModel& model = *dialog.Table().model();
        QVERIFY(model.setData(model.index(row, column), text));
    }
    std::string ComfortDb() const { return dir_->File(kComfortDatabaseFile); }

private slots:
    void init() {
        dir_ = std::make_unique<TempDir>();
        site_ = std::make_unique<TestSite>();
        const std::string base = site_->Url("/").substr(0, site_->Url("/").size() - 1);
        WriteSiteProfiles(dir_->File("sk.mdb"),
                          {TestProfile(Gb("测试书库"), base), TestProfile(Gb("乙书库"), base)});
        site_->Put("/search", BookRow(Gb("风云书"), Gb("張三"), "100", "1") +
                                  BookRow(Gb("书甲"), Gb("作者乙"), "200", "2"));
        site_->SetChapterCount("100", 3);
    }
    void cleanup() {
        site_.reset();
        dir_.reset();
    }

    // One rule of each scope, 测试书库 chosen: the page of 风云书 and of 书甲 is the specified page
    // of the replaced body where the rule covers the book and of the site's body elsewhere.
    void eachScopeChangesOnlyItsBooks_data() {
        QTest::addColumn<int>("scope");
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("book");
        QTest::addColumn<bool>("first");
        QTest::addColumn<bool>("second");
        const QString none;
        const QString first = QStringLiteral("测试书库");
        const QString other = QStringLiteral("乙书库");
        const QString book = QStringLiteral("风云书");
        QTest::newRow("全部书籍") << int(RuleScope::AllBooks) << none << none << true << true;
        QTest::newRow("本书库") << int(RuleScope::Site) << first << none << true << true;
        QTest::newRow("别的书库") << int(RuleScope::Site) << other << none << false << false;
        QTest::newRow("本书") << int(RuleScope::Book) << first << book << true << false;
        QTest::newRow("别的书库的同名书")
            << int(RuleScope::Book) << other << book << false << false;
    }
    void eachScopeChangesOnlyItsBooks() {
        QFETCH(int, scope);
        QFETCH(QString, site);
        QFETCH(QString, book);
        QFETCH(bool, first);
        QFETCH(bool, second);
        MessageBoxWatcher boxes; // the close asks about shelving the book
        auto window = Start();
        const std::string db1 = ReadFileBytes(dir_->File("db1.mdb"));
        window->Comfort().ApplyRules(
            {Scoped(Rule("第二段", "第贰段"), RuleScope(scope), site.toUtf8().constData(),
                    book.toUtf8().constData())});

        Open(*window, 0);
        QVERIFY(WaitForPageText(Browser(*window), QStringLiteral("正文100-0")));
        QCOMPARE(Q(ReadFileBytes(window->ChapterFile())), Q(PageOf("100", first)));
        QCOMPARE(PageText(Browser(*window)).contains(QStringLiteral("第贰段")), first);
        Open(*window, 1);
        QVERIFY(WaitForPageText(Browser(*window), QStringLiteral("正文200-0")));
        QCOMPARE(Q(ReadFileBytes(window->ChapterFile())), Q(PageOf("200", second)));
        QCOMPARE(PageText(Browser(*window)).contains(QStringLiteral("第贰段")), second);
        // Rules that are only applied are not kept, and db1.mdb learns nothing of them.
        QVERIFY(!std::filesystem::exists(ComfortDb()));
        QVERIFY(ReadFileBytes(dir_->File("db1.mdb")) == db1);
        QVERIFY(window->Comfort().Notice().isHidden());
    }

    // The downloaded copy keeps the site's text; the book read from it and its export show the
    // rule's.
    void storedCopyStaysAndTheExportIsReplaced() {
        AddShelfRecord(dir_->File("db1.mdb"),
                       {Gb("风云书"), Gb("張三"), "100", "", "1", "0", Gb("测试书库")});
        MessageBoxWatcher boxes;
        auto window = Start();
        QVERIFY(window->Comfort().KeepRules(
            {Scoped(Rule("第二段", "第贰段"), RuleScope::Book, "测试书库", "风云书")}));
        QVERIFY(std::filesystem::exists(ComfortDb()));
        QVERIFY(QTest::qWaitFor([&] { return window->Bookshelf().RowCount() == 1; }, 5000));
        window->Bookshelf().SelectRow(0);
        window->Offline().DownloadSelectedBook();
        QVERIFY(QTest::qWaitFor([&] { return boxes.Seen().size() == 1; }, 60000));
        QCOMPARE(boxes.Take(), QStringList{QStringLiteral("提示|《风云书》下载完成，共 3 章。")});
        const auto stored = [&] {
            BookStore books;
            return books.Open(dir_->File("books.db")) ? books.LoadBook(Gb("测试书库"), Gb("风云书"))
                                                      : std::nullopt;
        };
        std::optional<OfflineBook> copy = stored();
        QVERIFY(copy && copy->Complete());
        for (int k = 0; k < 3; ++k)
            QCOMPARE(Q(copy->chapters[static_cast<std::size_t>(k)].body), Q(ChapterBody("100", k)));

        site_->Stop();
        window->Bookshelf().SelectRow(0);
        window->Workflows().LoadBookmark();
        QVERIFY(WaitForPageText(Browser(*window), QStringLiteral("正文100-0")));
        QCOMPARE(Q(ReadFileBytes(window->ChapterFile())), Q(PageOf("100", true)));

        const QString target = QString::fromStdString(dir_->File("风云书.txt"));
        window->Offline().SetFileChooser([&](const QString&, const QString&) { return target; });
        window->Bookshelf().SelectRow(0);
        window->Offline().ExportSelectedBook(false);
        const QStringList exported = boxes.Take();
        QCOMPARE(exported.size(), 1);
        QVERIFY2(exported[0].startsWith(QStringLiteral("提示|")), qPrintable(exported[0]));
        const std::string txt = ReadFileBytes(target.toStdString());
        QVERIFY(txt.find("正文100-2") != std::string::npos);
        QVERIFY(txt.find("第贰段") != std::string::npos);
        QVERIFY(txt.find("第二段") == std::string::npos);
        QVERIFY(stored() == copy);
    }

    // The button opens the dialog; 应用 shows the rules on the chapter at once and keeps them; a
    // rule that does not compile is refused by its line and nothing changes; 上移 orders them.
    void dialogAppliesRefusesAndOrders() {
        MessageBoxWatcher boxes;
        auto window = Start();
        auto* button = window->findChild<QPushButton*>(QStringLiteral("按钮替换规则"));
        auto* panel = window->findChild<QGroupBox*>(QStringLiteral("分组框设置"));
        QVERIFY(button && panel);
        QCOMPARE(button->text(), QStringLiteral("替换规则…"));
        QCOMPARE(button->parentWidget(), panel);
        QVERIFY(panel->rect().contains(button->geometry()));
        // Both buttons of the caption's row show their whole text.
        for (const char* name : {"按钮阅读样式", "按钮替换规则"}) {
            auto* captionButton = window->findChild<QPushButton*>(QString::fromUtf8(name));
            QVERIFY(panel->rect().contains(captionButton->geometry()));
            QVERIFY(captionButton->fontMetrics().horizontalAdvance(captionButton->text()) <
                    captionButton->width());
        }
        Open(*window, 0);
        QWebEngineView& view = Browser(*window);
        QVERIFY(WaitForPageText(view, QStringLiteral("正文100-0")));

        ReplacementRulesDialog& dialog = DialogFromButton(*window);
        QCOMPARE(dialog.Table().model()->rowCount(), 0);
        Click(dialog, "按钮添加规则");
        QCOMPARE(dialog.Table().model()->rowCount(), 1);
        Edit(dialog, 0, 0, QStringLiteral("第二段"));
        Edit(dialog, 0, 2, QStringLiteral("第贰段"));
        QComboBox& scope = ScopeOf(dialog, 0);
        QCOMPARE(scope.count(), 3);
        QCOMPARE(scope.itemText(1), QStringLiteral("书库：测试书库"));
        QCOMPARE(scope.itemText(2), QStringLiteral("本书：《风云书》（测试书库）"));
        scope.setCurrentIndex(2);
        Click(dialog, QDialogButtonBox::Apply);
        QVERIFY(WaitForPageText(view, QStringLiteral("第贰段")));
        const std::vector<ReplacementRule> kept{
            Scoped(Rule("第二段", "第贰段"), RuleScope::Book, "测试书库", "风云书")};
        QCOMPARE(LoadReplacementRules(ComfortDb()) == kept, true);

        Click(dialog, "按钮添加规则");
        Edit(dialog, 1, 0, QStringLiteral("(正文"));
        QVERIFY(
            dialog.Model().setData(dialog.Model().index(1, 1), Qt::Checked, Qt::CheckStateRole));
        dialog.Table().setCurrentIndex(dialog.Model().index(0, 0));
        Click(dialog, QDialogButtonBox::Ok);
        QCOMPARE(boxes.Take(), QStringList{QStringLiteral(
                                   "错误信息|第 2 条替换规则的正则表达式“(正文”无法编译。")});
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.Table().currentIndex().row(), 1);
        QCOMPARE(LoadReplacementRules(ComfortDb()) == kept, true);

        Edit(dialog, 1, 0, QStringLiteral("正文(\\d+)"));
        Edit(dialog, 1, 2, QStringLiteral("[$1]"));
        Click(dialog, "按钮上移规则");
        QCOMPARE(dialog.Table().currentIndex().row(), 0);
        QCOMPARE(dialog.Model().index(0, 0).data().toString(), QStringLiteral("正文(\\d+)"));
        QCOMPARE(ScopeOf(dialog, 1).currentText(), QStringLiteral("本书：《风云书》（测试书库）"));
        QPointer<ReplacementRulesDialog> open(&dialog);
        Click(dialog, QDialogButtonBox::Ok);
        QVERIFY(QTest::qWaitFor([&] { return open.isNull(); }, 5000));
        QVERIFY(WaitForPageText(view, QStringLiteral("[100]-0")));
        QVERIFY(PageText(view).contains(QStringLiteral("第贰段")));
        const std::vector<ReplacementRule> ordered = LoadReplacementRules(ComfortDb());
        QCOMPARE(ordered.size(), size_t(2));
        QCOMPARE(ordered[0] == Rule("正文(\\d+)", "[$1]", true), true);
        QCOMPARE(ordered[1] == kept[0], true);
        // The session and the bookmark keep the site's chapter.
        QCOMPARE(Q(window->Workflows().Session().CurrentChapterTitle), Q(ChapterTitle("100", 0)));

        // 取消 after removing every rule leaves them as they are.
        ReplacementRulesDialog& again = DialogFromButton(*window);
        QCOMPARE(again.Table().model()->rowCount(), 2);
        again.Table().setCurrentIndex(again.Model().index(0, 0));
        Click(again, "按钮删除规则");
        Click(again, "按钮删除规则");
        QCOMPARE(again.Table().model()->rowCount(), 0);
        Click(again, QDialogButtonBox::Cancel);
        QCOMPARE(window->Comfort().Rules().size(), size_t(2));
        QCOMPARE(LoadReplacementRules(ComfortDb()).size(), size_t(2));
        QVERIFY(boxes.Seen().empty());
    }

    // The rules read the site's own script: a rule written in simplified script still matches
    // while the page is shown in traditional script.
    void rulesGoBeforeTheScript() {
        MessageBoxWatcher boxes;
        site_->Put("/book/2/200/c0.html", "<html><body><h1>" + Gb("第一章") +
                                              "</h1><div id=\"content\">" + Gb("这是广告内容") +
                                              "</div></body></html>");
        auto window = Start();
        ReadingComfort traditional;
        traditional.script = ScriptConversion::ToTraditional;
        window->Comfort().Apply(traditional);
        window->Comfort().ApplyRules({Rule("广告", "")});
        Open(*window, 1);
        QVERIFY(WaitForPageText(Browser(*window), QStringLiteral("這是內容")));
        window->Comfort().Apply({});
    }

    // A rule that would leave nothing to read is left out of the chapter, and the line over the
    // page says so until a chapter needs no such word or the reader closes it.
    void aBlankingRuleIsLeftOutAndTold() {
        MessageBoxWatcher boxes;
        auto window = Start();
        window->Comfort().ApplyRules({Rule("[\\s\\S]+", "", true)});
        Open(*window, 0);
        QWebEngineView& view = Browser(*window);
        QVERIFY(WaitForPageText(view, QStringLiteral("正文100-0")));
        QCOMPARE(Q(ReadFileBytes(window->ChapterFile())), Q(PageOf("100", false)));
        ReadingNotice& notice = window->Comfort().Notice();
        QVERIFY(notice.isVisible());
        QCOMPARE(notice.Said(), QStringLiteral("替换规则第 1 条会删光本章正文，本章未用此规则。"));
        QCOMPARE(notice.parentWidget(), &view);
        QCOMPARE(notice.geometry().bottom(), view.height() - 1);
        QCOMPARE(notice.width(), view.width());
        // It lies in front of the page.
        QWidget* front = view.childAt(notice.geometry().center());
        QVERIFY(front == &notice || notice.isAncestorOf(front));

        window->Comfort().ApplyRules({Rule("第二段", "")});
        QVERIFY(QTest::qWaitFor([&] { return !PageText(view).contains(QStringLiteral("第二段")); },
                                20000));
        QVERIFY(PageText(view).contains(QStringLiteral("正文100-0")));
        QVERIFY(notice.isHidden());

        window->Comfort().ApplyRules({Rule("[\\s\\S]+", "", true)});
        QVERIFY(WaitForPageText(view, QStringLiteral("第二段")));
        QVERIFY(notice.isVisible());
        QTest::mouseClick(&notice.CloseButton(), Qt::LeftButton);
        QVERIFY(notice.isHidden());
        QVERIFY(boxes.Seen().empty());
    }

    // Import refuses a bad file whole and adds a good one after the rules there; export writes
    // what the table shows.
    void importAndExportFromTheDialog() {
        MessageBoxWatcher boxes;
        auto window = Start();
        window->Comfort().ApplyRules({Rule("广告", "")});
        ReplacementRulesDialog& dialog = DialogFromButton(*window);
        QString chosen;
        dialog.SetFileChoosers([&](const QString&) { return chosen; },
                               [&](const QString&) { return chosen; });

        const std::string bad = dir_->File("bad.json");
        std::ofstream(bad, std::ios::binary)
            << "[{\"pattern\": \"x\"}, {\"pattern\": \"(a\", \"regex\": true}]";
        chosen = QString::fromStdString(bad);
        Click(dialog, "按钮导入规则");
        QCOMPARE(boxes.Take(),
                 QStringList{QStringLiteral(
                     "错误信息|第 2 条替换规则的正则表达式“(a”无法编译，未导入任何规则。")});
        QCOMPARE(dialog.Table().model()->rowCount(), 1);

        const std::vector<ReplacementRule> file{
            Rule("(\\d+)页", "$1", true),
            Scoped(Rule("张三", "張三"), RuleScope::Book, "乙书库", "别的书")};
        const std::string good = dir_->File("good.json");
        QVERIFY(ExportRulesFile(good, file).empty());
        chosen = QString::fromStdString(good);
        Click(dialog, "按钮导入规则");
        QVERIFY(boxes.Seen().empty());
        QCOMPARE(dialog.Table().model()->rowCount(), 3);
        QCOMPARE(ScopeOf(dialog, 2).currentText(), QStringLiteral("本书：《别的书》（乙书库）"));
        std::vector<ReplacementRule> all{Rule("广告", "")};
        all.insert(all.end(), file.begin(), file.end());
        QCOMPARE(dialog.Rules() == all, true);
        // Nothing is applied until 确定 or 应用.
        QCOMPARE(window->Comfort().Rules().size(), size_t(1));

        const std::string out = dir_->File("out.json");
        chosen = QString::fromStdString(out);
        Click(dialog, "按钮导出规则");
        QCOMPARE(boxes.Take(), QStringList{QStringLiteral("提示|已把 3 条替换规则导出到 ") +
                                           chosen + QStringLiteral("。")});
        QVERIFY(ReadFileBytes(out) == RulesToJson(all));
        Click(dialog, QDialogButtonBox::Ok);
        QCOMPARE(window->Comfort().Rules() == all, true);
        QCOMPARE(LoadReplacementRules(ComfortDb()) == all, true);
    }
};

VELTRANE_WIDGET_TEST_MAIN(ReplacementRulesWindowTest)
#include "replacement_rules_window_test.moc"
