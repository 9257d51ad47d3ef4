#pragma once
// The replacement rules as the rules dialog edits them: a table model with one row per rule and
// the columns 查找, 正则 (checkable), 替换为 and 范围. The rules live here while the dialog is
// open; the view shows them and writes edits back through setData, and the dialog hands the list on
// from Rules(), never from its widgets. The scope a rule may take is one of ScopeChoices: every
// book, the rule's own site or book, or the site and the book open now.

#include "reading/preferences/replacement_rules.h"

#include <QAbstractTableModel>
#include <QString>

#include <vector>

namespace veltrane {

// One scope a rule can be given.
struct RuleScopeChoice {
    RuleScope scope = RuleScope::AllBooks;
    Text siteName;
    Text bookName;
    bool operator==(const RuleScopeChoice&) const = default;
};

// The caption of a scope: "全部书籍", "书库：甲", "本书：《书》（甲）".
[[nodiscard]] QString ScopeCaption(const RuleScopeChoice& choice);

class ReplacementRulesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { kPattern, kRegex, kReplacement, kScope, kColumns };
    // The 范围 column gives its choice (a RuleScopeChoice index into ScopeChoices) in this role.
    static constexpr int kScopeChoiceRole = Qt::UserRole + 1;

    // `current` is the book open now: a rule's scope may name it or its site.
    explicit ReplacementRulesModel(BookKey current, QObject* parent = nullptr);

    [[nodiscard]] const std::vector<ReplacementRule>& Rules() const { return rules_; }
    void SetRules(std::vector<ReplacementRule> rules);
    // Adds a rule at the end; returns its row.
    int Append(const ReplacementRule& rule = {});
    void Remove(int row);
    // Moves the rule at `row` by `by` places; false when it would leave the list.
    bool Move(int row, int by);
    // The scopes the rule at `row` may take, its own first among them.
    [[nodiscard]] std::vector<RuleScopeChoice> ScopeChoices(int row) const;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

private:
    [[nodiscard]] int ChoiceOf(int row) const;

    BookKey current_;
    std::vector<ReplacementRule> rules_;
    std::vector<RuleScopeChoice> own_; // each rule's scope as it came into the list
};

} // namespace veltrane
