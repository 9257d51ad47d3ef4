/*
 * Builds the dialog for editing the reader's replacement rules: a table over
 * ReplacementRulesModel, side buttons, and OK, Cancel and Apply. Edits change only the model.
 * Apply and OK first check the list with FirstUnusableRule and emit Applied only when every rule
 * is usable; OK closes only then. Importing appends file rules and refills the model in one step,
 * and exporting writes the checked list to JSON. The file choosers are replaceable, and persistent
 * scope editors are reopened whenever the model is reset or gains rows.
 */
#include "shell/preferences/replacement_rules_dialog.h"

#include "reading/reader_view.h"
#include "shell/preferences/rule_scope_delegate.h"
#include "text/codepage.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace veltrane {
namespace {

using Column = ReplacementRulesModel::Column;

const QString kJsonFilter = QStringLiteral("JSON (*.json)");
// Above this many rows OpenScopeEditors opens no combo boxes.
constexpr int kOpenScopeEditorsUpTo = 200;

QPushButton* Button(QWidget* parent, const char* name, const char* text, const char* description) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(QString::fromUtf8(name));
    button->setAccessibleDescription(QString::fromUtf8(description));
    // Not auto-default, so these side buttons do not become the dialog's default button when they
    // take focus and are not pressed by Enter.
    button->setAutoDefault(false);
    return button;
}

} // namespace

// model_ gets the current site and book. By default importFrom_ and exportTo_ open file dialogs;
// SetFileChoosers can replace them.
ReplacementRulesDialog::ReplacementRulesDialog(const std::vector<ReplacementRule>& rules,
                                               BookKey current, MessageBoxes& messages,
                                               QWidget* parent)
    : QDialog(parent), messages_(messages), model_(std::move(current)),
      table_(new QTableView(this)), importFrom_([this](const QString& filter) {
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

    table_->setModel(&model_);
    // The delegate is parented to the table, and ScopeBox asks it for a row's editor.
    scopes_ = new RuleScopeDelegate(table_);
    table_->setItemDelegateForColumn(Column::kScope, scopes_);
    table_->setObjectName(QStringLiteral("表格替换规则"));
    table_->setAccessibleName(QStringLiteral("替换规则列表"));
    table_->setAccessibleDescription(
        QStringLiteral("每行一条规则：查找、是否正则、替换为、范围；行号即规则的序号"));
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One whole row is selected at a time, which is what RemoveRule and MoveRule work on through
    // the current index.
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->horizontalHeader()->setSectionResizeMode(Column::kPattern, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(Column::kReplacement, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(Column::kRegex, QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(Column::kScope, QHeaderView::ResizeToContents);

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
    const struct {
        QDialogButtonBox::StandardButton which;
        const char* text;
        const char* description;
    } named[] = {{QDialogButtonBox::Ok, "确定", "使用这些规则并关闭"},
                 {QDialogButtonBox::Cancel, "取消", "不改规则，关闭"},
                 {QDialogButtonBox::Apply, "应用", "使用这些规则，本章随即按新规则显示"}};
    // The standard buttons get their texts and descriptions here, from the named table above.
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
    // Apply ignores the result: on an unusable rule Usable has already selected the row and shown
    // the message.
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this,
            [this] { (void)ApplyRules(); });
    // OK closes only when the rules were usable and emitted. Otherwise the dialog stays open on
    // the faulty row.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (ApplyRules())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Both a reset (Fill) and appended rows (AddRule) can add scope cells, so both reopen the
    // editors.
    connect(&model_, &QAbstractItemModel::modelReset, this,
            &ReplacementRulesDialog::OpenScopeEditors);
    connect(&model_, &QAbstractItemModel::rowsInserted, this,
            &ReplacementRulesDialog::OpenScopeEditors);

    // With no rules, -1 selects nothing, because Select ignores rows out of range.
    Fill(rules, rules.empty() ? -1 : 0);
}

void ReplacementRulesDialog::SetFileChoosers(FileChooser importFrom, FileChooser exportTo) {
    importFrom_ = std::move(importFrom);
    exportTo_ = std::move(exportTo);
}

void ReplacementRulesDialog::Fill(const std::vector<ReplacementRule>& rules, int select) {
    // SetRules resets the table and drops the selection, so the wanted row is selected again
    // afterwards.
    model_.SetRules(rules);
    Select(select);
}

// A long list keeps its boxes closed (a box per row would cost seconds to make): a scope is then
// edited where the reader double-clicks it.
void ReplacementRulesDialog::OpenScopeEditors() {
    // Editors opened while the list was shorter stay open; only new rows go without.
    if (model_.rowCount() > kOpenScopeEditorsUpTo)
        return;
    for (int row = 0; row < model_.rowCount(); ++row) {
        const QModelIndex scope = model_.index(row, Column::kScope);
        // The check keeps rows that already have an editor from getting a second open on each
        // insert.
        if (!table_->isPersistentEditorOpen(scope))
            table_->openPersistentEditor(scope);
    }
}

QComboBox* ReplacementRulesDialog::ScopeBox(int row) const {
    return scopes_->EditorOf(model_.index(row, Column::kScope));
}

void ReplacementRulesDialog::Select(int row) {
    // Selecting the pattern cell puts the cursor on the rule's first editable text.
    if (row >= 0 && row < model_.rowCount())
        table_->setCurrentIndex(model_.index(row, Column::kPattern));
}

int ReplacementRulesDialog::SelectedRow() const {
    const QModelIndex current = table_->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void ReplacementRulesDialog::AddRule() {
    const int row = model_.Append();
    Select(row);
    table_->edit(model_.index(row, Column::kPattern));
}

void ReplacementRulesDialog::RemoveRule() {
    const int row = SelectedRow();
    if (row < 0)
        return;
    model_.Remove(row);
    // The next rule takes the removed one's place. For example, removing row 2 of 3 leaves 2 rows
    // and selects row 1. Removing the only rule gives -1, and nothing is selected.
    Select(std::min(row, model_.rowCount() - 1));
}

void ReplacementRulesDialog::MoveRule(int by) {
    const int row = SelectedRow();
    // With nothing selected, row is -1 and is passed to Move as it stands. When the move succeeds,
    // the selection follows the rule, so row 3 moved up selects row 2.
    if (model_.Move(row, by))
        Select(row + by);
}

bool ReplacementRulesDialog::Usable(const std::vector<ReplacementRule>& rules) {
    const std::optional<RuleProblem> problem = FirstUnusableRule(rules);
    if (!problem)
        return true;
    Select(problem->line - 1);
    messages_.ShowMessage(problem->message + Gb("。"), Gb("错误信息"));
    return false;
}

bool ReplacementRulesDialog::ApplyRules() {
    const std::vector<ReplacementRule> rules = Rules();
    if (!Usable(rules))
        return false;
    // Applied carries the whole list, in table order, which is the order the rules are used in.
    emit Applied(rules);
    return true;
}

// Imported rules come after those in the table; nothing is applied until 确定 or 应用.
void ReplacementRulesDialog::Import() {
    const QString path = importFrom_(kJsonFilter);
    // An empty path means the chooser was cancelled.
    if (path.isEmpty())
        return;
    const RulesImport imported = ImportRulesFile(QFile::encodeName(path).toStdString());
    // On a read error the table is left exactly as it was.
    if (!imported.error.empty()) {
        messages_.ShowMessage(imported.error, Gb("错误信息"));
        return;
    }
    // One reset of the table, however many rules come: a long file fills it at once.
    std::vector<ReplacementRule> rules = Rules();
    const int first = static_cast<int>(rules.size());
    rules.insert(rules.end(), imported.rules.begin(), imported.rules.end());
    // With 5 rules and 3 imported, first is 5 and rows 5 to 7 are new, so row 5 is selected. A
    // file with no rules keeps the current selection, which the reset would otherwise drop.
    Fill(rules, imported.rules.empty() ? SelectedRow() : first);
}

void ReplacementRulesDialog::Export() {
    const std::vector<ReplacementRule> rules = Rules();
    // The list is checked before a path is asked for, so an unusable list is never written and no
    // chooser opens.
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
    // Only a successful write reaches this message, which gives the number of rules and the path.
    messages_.ShowMessage(Gb("已把 ") + NumberToText(static_cast<long long>(rules.size())) +
                              Gb(" 条替换规则导出到 ") + QStringToText(path) + Gb("。"),
                          Gb("提示"));
}

} // namespace veltrane
