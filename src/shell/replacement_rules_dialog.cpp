/*
 * Edits an ordered list of replacement rules in a table, one row per rule, with columns for the
 * pattern, a regex check, the replacement and a scope box, and sends the checked list out through
 * the Applied signal. The table is the only state: Rules() reads it back row by row, and moving
 * and importing rebuild it through Fill from that read-back list. 确定, 应用 and 导出 first pass the
 * list through FirstUnusableRule, which on failure selects the offending row and shows its
 * message. Import and export get their paths from replaceable chooser functions, which by default
 * open the Qt file dialogs over this one.
 */
#include "shell/replacement_rules_dialog.h"

#include "reading/reader_view.h"
#include "text/codepage.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace veltrane {
namespace {

// kColumns follows the last column, so it doubles as the column count given to the table.
enum Column { kPattern, kRegex, kReplacement, kScope, kColumns };

const QString kJsonFilter = QStringLiteral("JSON (*.json)");

// Auto-default is turned off so that pressing Enter while a side button has the focus does not
// click it.
QPushButton* Button(QWidget* parent, const char* name, const char* text, const char* description) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(QString::fromUtf8(name));
    button->setAccessibleDescription(QString::fromUtf8(description));
    button->setAutoDefault(false);
    return button;
}

// What a scope choice stands for, kept with its item of the scope box.
QVariant ScopeData(RuleScope scope, const Text& site, const Text& book) {
    // The data is a three-element list of scope number, site name and book name. Rules() trusts it
    // only when it has exactly three elements, and findData compares it whole, so the names must
    // be blank where the scope does not use them.
    return QVariantList{static_cast<int>(scope), TextToQString(site), TextToQString(book)};
}

// AllBooks, and any value outside the three cases, falls through to the caption after the switch.
QString ScopeCaption(RuleScope scope, const Text& site, const Text& book) {
    switch (scope) {
    case RuleScope::Site:
        return QStringLiteral("书库：") + TextToQString(site);
    case RuleScope::Book:
        return QStringLiteral("本书：《") + TextToQString(book) + QStringLiteral("》（") +
               TextToQString(site) + QStringLiteral("）");
    case RuleScope::AllBooks:
        break;
    }
    return QStringLiteral("全部书籍");
}

// The scopes a rule can have here: every book, its own site or book, and the site and the book
// open now.
void AddScopes(QComboBox& box, const ReplacementRule& rule, const BookKey& current) {
    // An item is added only when no item already holds the same data, so a rule scoped to the site
    // that is open now lists that site once.
    const auto add = [&box](RuleScope scope, const Text& site, const Text& book) {
        const QVariant data = ScopeData(scope, site, book);
        if (box.findData(data) < 0)
            box.addItem(ScopeCaption(scope, site, book), data);
    };
    // With a rule scoped to site A and site A, book B open, the box lists every book, site A, and
    // book B of A; the second site A is skipped.
    add(RuleScope::AllBooks, {}, {});
    if (rule.scope != RuleScope::AllBooks)
        add(RuleScope::Site, rule.siteName, {});
    if (rule.scope == RuleScope::Book)
        add(RuleScope::Book, rule.siteName, rule.bookName);
    if (!current.siteName.empty())
        add(RuleScope::Site, current.siteName, {});
    if (!current.siteName.empty() && !current.bookName.empty())
        add(RuleScope::Book, current.siteName, current.bookName);
    // Names outside the rule's scope are blanked so the lookup matches the item as it was added,
    // e.g. an AllBooks rule with a leftover site name still selects 全部书籍. std::max falls back to
    // the first item, every book, when nothing matches.
    const Text site = rule.scope == RuleScope::AllBooks ? Text() : rule.siteName;
    const Text book = rule.scope == RuleScope::Book ? rule.bookName : Text();
    box.setCurrentIndex(std::max(0, box.findData(ScopeData(rule.scope, site, book))));
}

} // namespace

ReplacementRulesDialog::ReplacementRulesDialog(const std::vector<ReplacementRule>& rules,
                                               BookKey current, MessageBoxes& messages,
                                               QWidget* parent)
    : QDialog(parent), current_(std::move(current)), messages_(messages),
      table_(new QTableWidget(0, kColumns, this)), importFrom_([this](const QString& filter) {
          // Both choosers capture this so their dialogs open over this one; SetFileChoosers can
          // replace them.
          return QFileDialog::getOpenFileName(this, QStringLiteral("导入替换规则"), QString(),
                                              filter);
      }),
      exportTo_([this](const QString& filter) {
          return QFileDialog::getSaveFileName(this, QStringLiteral("导出替换规则"),
                                              QStringLiteral("替换规则.json"), filter);
      }) {
    setObjectName(QStringLiteral("对话框替换规则"));
    setWindowTitle(QStringLiteral("替换规则"));
    setAccessibleName(QStringLiteral("替换规则"));
    setAccessibleDescription(
        QStringLiteral("自己的替换规则，按顺序用于章节正文的显示和导出；书库里存的原文不变"));
    resize(640, 360);

    auto* hint = new QLabel(QStringLiteral("按顺序用于正文的显示和导出；替换为空即删除。"
                                           "正则表达式中 $1、$& 指所找到的文字。"),
                            this);
    hint->setObjectName(QStringLiteral("标签替换规则说明"));
    hint->setWordWrap(true);

    table_->setObjectName(QStringLiteral("表格替换规则"));
    table_->setAccessibleName(QStringLiteral("替换规则列表"));
    table_->setAccessibleDescription(
        QStringLiteral("每行一条规则：查找、是否正则、替换为、范围；行号即规则的序号"));
    table_->setHorizontalHeaderLabels({QStringLiteral("查找"), QStringLiteral("正则"),
                                       QStringLiteral("替换为"), QStringLiteral("范围")});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->horizontalHeader()->setSectionResizeMode(kPattern, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(kReplacement, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(kRegex, QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(kScope, QHeaderView::ResizeToContents);

    auto* add = Button(this, "按钮添加规则", "添加", "在列表末尾添加一条规则");
    auto* remove = Button(this, "按钮删除规则", "删除", "删除所选的规则");
    auto* up = Button(this, "按钮上移规则", "上移", "把所选的规则提前一位");
    auto* down = Button(this, "按钮下移规则", "下移", "把所选的规则推后一位");
    auto* importButton = Button(this, "按钮导入规则", "导入…", "从 JSON 文件添加规则");
    auto* exportButton = Button(this, "按钮导出规则", "导出…", "把列表中的规则存为 JSON 文件");
    auto* side = new QVBoxLayout;
    for (QPushButton* button : {add, remove, up, down, importButton, exportButton})
        side->addWidget(button);
    side->addStretch(1);

    auto* buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    buttons->setObjectName(QStringLiteral("按钮组替换规则"));
    buttons->setAccessibleName(QStringLiteral("确定、取消和应用"));
    // Each standard button takes its text and accessible description from this table.
    const struct {
        QDialogButtonBox::StandardButton which;
        const char* text;
        const char* description;
    } named[] = {{QDialogButtonBox::Ok, "确定", "使用这些规则并关闭"},
                 {QDialogButtonBox::Cancel, "取消", "不改规则，关闭"},
                 {QDialogButtonBox::Apply, "应用", "使用这些规则，本章随即按新规则显示"}};
    for (const auto& button : named) {
        buttons->button(button.which)->setText(QString::fromUtf8(button.text));
        buttons->button(button.which)
            ->setAccessibleDescription(QString::fromUtf8(button.description));
    }

    auto* body = new QHBoxLayout;
    body->addWidget(table_, 1);
    body->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addLayout(body, 1);
    layout->addWidget(buttons);

    connect(add, &QPushButton::clicked, this, &ReplacementRulesDialog::AddRule);
    connect(remove, &QPushButton::clicked, this, &ReplacementRulesDialog::RemoveRule);
    connect(up, &QPushButton::clicked, this, [this] { MoveRule(-1); });
    connect(down, &QPushButton::clicked, this, [this] { MoveRule(1); });
    connect(importButton, &QPushButton::clicked, this, &ReplacementRulesDialog::Import);
    connect(exportButton, &QPushButton::clicked, this, &ReplacementRulesDialog::Export);
    // The result is ignored: when a rule is unusable the message has been shown and the dialog
    // stays open.
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this,
            [this] { (void)ApplyRules(); });
    // The dialog closes only when the rules pass the check, so a bad rule keeps it open with that
    // row selected.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (ApplyRules())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Row 0 becomes current when there are rules; -1 leaves no current cell.
    Fill(rules, rules.empty() ? -1 : 0);
}

void ReplacementRulesDialog::SetFileChoosers(FileChooser importFrom, FileChooser exportTo) {
    importFrom_ = std::move(importFrom);
    exportTo_ = std::move(exportTo);
}

// Clears the table and rebuilds every row from rules; a select outside the new rows sets no
// current cell.
void ReplacementRulesDialog::Fill(const std::vector<ReplacementRule>& rules, int select) {
    table_->setRowCount(0);
    for (std::size_t i = 0; i < rules.size(); ++i)
        AddRow(static_cast<int>(i), rules[i]);
    if (select >= 0 && select < table_->rowCount())
        table_->setCurrentCell(select, kPattern);
}

// The row is inserted at the given index. The regex item is checkable but not editable, so its
// text stays fixed and only the check state carries meaning.
void ReplacementRulesDialog::AddRow(int row, const ReplacementRule& rule) {
    table_->insertRow(row);
    table_->setItem(row, kPattern, new QTableWidgetItem(TextToQString(rule.pattern)));
    auto* regex = new QTableWidgetItem(QStringLiteral("正则"));
    regex->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    regex->setCheckState(rule.regex ? Qt::Checked : Qt::Unchecked);
    table_->setItem(row, kRegex, regex);
    table_->setItem(row, kReplacement, new QTableWidgetItem(TextToQString(rule.replacement)));
    // The scope box is a cell widget owned by the table, not an item, so Rules() reaches it
    // through ScopeBox.
    auto* scope = new QComboBox(table_);
    scope->setObjectName(QStringLiteral("组合框规则范围"));
    scope->setAccessibleName(QStringLiteral("范围"));
    scope->setAccessibleDescription(QStringLiteral("规则用于全部书籍、一个书库或一本书"));
    AddScopes(*scope, rule, current_);
    table_->setCellWidget(row, kScope, scope);
}

QComboBox* ReplacementRulesDialog::ScopeBox(int row) const {
    return qobject_cast<QComboBox*>(table_->cellWidget(row, kScope));
}

// Rows are read in table order, which is the order the rules apply in. A row whose scope box is
// missing or whose data is not three values keeps the scope of a default ReplacementRule.
std::vector<ReplacementRule> ReplacementRulesDialog::Rules() const {
    std::vector<ReplacementRule> rules;
    for (int row = 0; row < table_->rowCount(); ++row) {
        ReplacementRule rule;
        rule.pattern = QStringToText(table_->item(row, kPattern)->text());
        rule.regex = table_->item(row, kRegex)->checkState() == Qt::Checked;
        rule.replacement = QStringToText(table_->item(row, kReplacement)->text());
        if (const QComboBox* box = ScopeBox(row)) {
            const QVariantList data = box->currentData().toList();
            if (data.size() == 3) {
                rule.scope = static_cast<RuleScope>(data[0].toInt());
                rule.siteName = QStringToText(data[1].toString());
                rule.bookName = QStringToText(data[2].toString());
            }
        }
        rules.push_back(std::move(rule));
    }
    return rules;
}

// Appends an empty rule, makes it current and opens its pattern cell for typing at once.
void ReplacementRulesDialog::AddRule() {
    const int row = table_->rowCount();
    AddRow(row, {});
    table_->setCurrentCell(row, kPattern);
    table_->editItem(table_->item(row, kPattern));
}

// Nothing happens without a current row. Afterwards the row that took the removed one's place is
// selected, or the new last row: removing row 4 of five selects row 3.
void ReplacementRulesDialog::RemoveRule() {
    const int row = table_->currentRow();
    if (row < 0)
        return;
    table_->removeRow(row);
    if (table_->rowCount() > 0)
        table_->setCurrentCell(std::min(row, table_->rowCount() - 1), kPattern);
}

// by is -1 for 上移 and 1 for 下移. Moving row 0 down in a two-row table swaps rows 0 and 1 and
// selects row 1; moving past either end does nothing. The swap happens on the read-back list and
// the table is rebuilt, so each row's scope box moves with its text.
void ReplacementRulesDialog::MoveRule(int by) {
    const int row = table_->currentRow();
    const int to = row + by;
    if (row < 0 || to < 0 || to >= table_->rowCount())
        return;
    std::vector<ReplacementRule> rules = Rules();
    std::swap(rules[static_cast<std::size_t>(row)], rules[static_cast<std::size_t>(to)]);
    Fill(rules, to);
}

bool ReplacementRulesDialog::Usable(const std::vector<ReplacementRule>& rules) {
    const std::optional<RuleProblem> problem = FirstUnusableRule(rules);
    if (!problem)
        return true;
    // problem->line counts rules from one, hence the minus one to get the table row.
    table_->setCurrentCell(problem->line - 1, kPattern);
    messages_.ShowMessage(problem->message + Gb("。"), Gb("错误信息"));
    return false;
}

bool ReplacementRulesDialog::ApplyRules() {
    const std::vector<ReplacementRule> rules = Rules();
    if (!Usable(rules))
        return false;
    emit Applied(rules);
    return true;
}

// Imported rules come after those in the table; nothing is applied until 确定 or 应用.
void ReplacementRulesDialog::Import() {
    // An empty path means the chooser was cancelled.
    const QString path = importFrom_(kJsonFilter);
    if (path.isEmpty())
        return;
    // QFile::encodeName gives the path in the local file-name encoding that the std::string call
    // takes.
    const RulesImport imported = ImportRulesFile(QFile::encodeName(path).toStdString());
    // On a failed import the message is shown and the table stays as it was.
    if (!imported.error.empty()) {
        messages_.ShowMessage(imported.error, Gb("错误信息"));
        return;
    }
    std::vector<ReplacementRule> rules = Rules();
    const int first = static_cast<int>(rules.size());
    rules.insert(rules.end(), imported.rules.begin(), imported.rules.end());
    // With three rows and two imported rules, the new rows are 3 and 4 and row 3 is selected; a
    // file with no rules keeps the current row.
    Fill(rules, imported.rules.empty() ? table_->currentRow() : first);
}

void ReplacementRulesDialog::Export() {
    // The list is checked before a path is asked for, so an unusable list is never written.
    const std::vector<ReplacementRule> rules = Rules();
    if (!Usable(rules))
        return;
    const QString path = exportTo_(kJsonFilter);
    if (path.isEmpty())
        return;
    const Text failure = ExportRulesFile(QFile::encodeName(path).toStdString(), rules);
    if (!failure.empty()) {
        messages_.ShowMessage(failure, Gb("错误信息"));
        return;
    }
    // The message reports the number of rules written and the path chosen.
    messages_.ShowMessage(Gb("已把 ") + NumberToText(static_cast<long long>(rules.size())) +
                              Gb(" 条替换规则导出到 ") + QStringToText(path) + Gb("。"),
                          Gb("提示"));
}

} // namespace veltrane
