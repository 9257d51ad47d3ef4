#pragma once
// The dialog "替换规则": the reader's replacement rules as a table (what to find, whether it is a
// regular expression, what to put in its place, where the rule holds), with buttons to add,
// remove and move rules and to import and export them as JSON. 确定 and 应用 hand the list over
// (Applied) once every rule can be used; a rule that cannot is refused with its line and
// selected. 取消 and Escape leave the rules as they were.

#include "reading/preferences/replacement_rules.h"
#include "reading/preferences/replacement_rules_model.h"

#include <QDialog>

#include <functional>
#include <vector>

class QComboBox;
class QPushButton;
class QTableView;

namespace veltrane {

class MessageBoxes;
class RuleScopeDelegate;

class ReplacementRulesDialog : public QDialog {
    Q_OBJECT
public:
    // `current` is the book open now: a new rule's scope may name it or its site.
    ReplacementRulesDialog(const std::vector<ReplacementRule>& rules, BookKey current,
                           MessageBoxes& messages, QWidget* parent);

    // The rules as the table shows them now, in its order.
    [[nodiscard]] std::vector<ReplacementRule> Rules() const { return model_.Rules(); }
    [[nodiscard]] QTableView& Table() { return *table_; }
    [[nodiscard]] ReplacementRulesModel& Model() { return model_; }
    // The scope box open on the rule at `row`; null when none is (a long list opens them on
    // demand).
    [[nodiscard]] QComboBox* ScopeBox(int row) const;

    // Asks which file to import from or export to: the file-type filter in, the path chosen out
    // (empty when the reader gave none). File dialogs unless replaced.
    using FileChooser = std::function<QString(const QString& filter)>;
    void SetFileChoosers(FileChooser importFrom, FileChooser exportTo);

    // The buttons' work, also for keyboard and tests.
    void AddRule();
    void RemoveRule();
    void MoveRule(int by);
    void Import();
    void Export();
    // Hands the rules over when every one can be used; false (and the reader told) otherwise.
    bool ApplyRules();

signals:
    void Applied(const std::vector<ReplacementRule>& rules);

private:
    void Fill(const std::vector<ReplacementRule>& rules, int select);
    void Select(int row);
    [[nodiscard]] int SelectedRow() const;
    // Every row's scope box stays open, as the rule's other cells are always shown.
    void OpenScopeEditors();
    // False, with the reader told and the line selected, when a rule cannot be used.
    [[nodiscard]] bool Usable(const std::vector<ReplacementRule>& rules);

    MessageBoxes& messages_;
    ReplacementRulesModel model_;
    QTableView* table_;
    RuleScopeDelegate* scopes_;
    FileChooser importFrom_;
    FileChooser exportTo_;
};

} // namespace veltrane
