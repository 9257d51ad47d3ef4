/*
 * Keeps the rules the dialog edits in rules_ and, in the parallel own_, each rule's scope as it
 * entered the list. SetRules, Append, Remove and Move change both vectors together, so one row
 * index always points at a rule and its first scope. The view reads cells through data and writes
 * edits back through setData. The 范围 column trades an index into ScopeChoices in kScopeChoiceRole,
 * not the scope itself. ScopeChoices is rebuilt on each call from own_ and the open book, so a
 * scope chosen meanwhile never drops the rule's first scope from the list.
 */
#include "reading/preferences/replacement_rules_model.h"

#include "text/codepage.h"

#include <algorithm>
#include <utility>

namespace veltrane {
namespace {

QString Q(const Text& text) {
    return TextToQString(text);
}

// Only the names the scope uses are kept, so a Site rule that still holds a book name compares
// equal to the Site choice that ScopeChoices builds.
RuleScopeChoice ChoiceOfRule(const ReplacementRule& rule) {
    const Text site = rule.scope == RuleScope::AllBooks ? Text() : rule.siteName;
    const Text book = rule.scope == RuleScope::Book ? rule.bookName : Text();
    return {rule.scope, site, book};
}

} // namespace

QString ScopeCaption(const RuleScopeChoice& choice) {
    switch (choice.scope) {
    case RuleScope::Site:
        return QStringLiteral("书库：") + Q(choice.siteName);
    case RuleScope::Book:
        return QStringLiteral("本书：《") + Q(choice.bookName) + QStringLiteral("》（") +
               Q(choice.siteName) + QStringLiteral("）");
    case RuleScope::AllBooks:
        break;
    }
    return QStringLiteral("全部书籍");
}

ReplacementRulesModel::ReplacementRulesModel(BookKey current, QObject* parent)
    : QAbstractTableModel(parent), current_(std::move(current)) {}

void ReplacementRulesModel::SetRules(std::vector<ReplacementRule> rules) {
    beginResetModel();
    rules_ = std::move(rules);
    // own_ is rebuilt from the new list inside the reset, so it stays aligned with rules_ row for
    // row.
    own_.clear();
    for (const ReplacementRule& rule : rules_)
        own_.push_back(ChoiceOfRule(rule));
    endResetModel();
}

int ReplacementRulesModel::Append(const ReplacementRule& rule) {
    // The new row is the current count, so the rule lands at the end. Both vectors grow between
    // the begin and end calls, and the view sees exactly one new row.
    const int row = rowCount();
    beginInsertRows({}, row, row);
    rules_.push_back(rule);
    own_.push_back(ChoiceOfRule(rule));
    endInsertRows();
    return row;
}

void ReplacementRulesModel::Remove(int row) {
    if (row < 0 || row >= rowCount())
        return;
    beginRemoveRows({}, row, row);
    rules_.erase(rules_.begin() + row);
    own_.erase(own_.begin() + row);
    endRemoveRows();
}

bool ReplacementRulesModel::Move(int row, int by) {
    // A zero step is refused along with steps that leave the list, so Move(r, 0) reports false
    // even though the row is in range.
    const int to = row + by;
    if (row < 0 || row >= rowCount() || to < 0 || to >= rowCount() || by == 0)
        return false;
    // Qt names the row a moved row lands before: past the target when moving down.
    const int before = by > 0 ? to + 1 : to;
    beginMoveRows({}, row, row, {}, before);
    // own_ is swapped with rules_ so each rule keeps the scope it came with.
    std::swap(rules_[static_cast<std::size_t>(row)], rules_[static_cast<std::size_t>(to)]);
    std::swap(own_[static_cast<std::size_t>(row)], own_[static_cast<std::size_t>(to)]);
    endMoveRows();
    return true;
}

// Every book, the site or book the rule came with, then the site and the book open now; none
// twice. A choice made meanwhile does not drop the one the rule came with from the list.
std::vector<RuleScopeChoice> ReplacementRulesModel::ScopeChoices(int row) const {
    std::vector<RuleScopeChoice> choices;
    // A choice equal to one already listed is ignored, so the order of the add calls fixes each
    // index, and index 0 is always every book. Example: a rule scoped to site 甲, with 《书》 on 甲
    // open, gives every book, site 甲, then book 书 on 甲; the second site 甲 is dropped.
    const auto add = [&choices](RuleScopeChoice choice) {
        if (std::find(choices.begin(), choices.end(), choice) == choices.end())
            choices.push_back(std::move(choice));
    };
    add({});
    if (row >= 0 && row < rowCount()) {
        const RuleScopeChoice& own = own_[static_cast<std::size_t>(row)];
        // Both Site and Book rules offer their own site, so a book rule can be widened to its
        // site.
        if (own.scope != RuleScope::AllBooks)
            add({RuleScope::Site, own.siteName, {}});
        if (own.scope == RuleScope::Book)
            add(own);
    }
    // With no book open the site name is empty, and only the rule's own scopes and every book are
    // offered.
    if (!current_.siteName.empty())
        add({RuleScope::Site, current_.siteName, {}});
    if (!current_.siteName.empty() && !current_.bookName.empty())
        add({RuleScope::Book, current_.siteName, current_.bookName});
    return choices;
}

int ReplacementRulesModel::ChoiceOf(int row) const {
    const std::vector<RuleScopeChoice> choices = ScopeChoices(row);
    // ChoiceOf has no range check of its own; data calls it only after checking the row. A scope
    // not found among the choices shows as index 0.
    const auto it = std::find(choices.begin(), choices.end(),
                              ChoiceOfRule(rules_[static_cast<std::size_t>(row)]));
    return it == choices.end() ? 0 : static_cast<int>(it - choices.begin());
}

int ReplacementRulesModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: a valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(rules_.size());
}

int ReplacementRulesModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant ReplacementRulesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const ReplacementRule& rule = rules_[static_cast<std::size_t>(index.row())];
    const bool shown = role == Qt::DisplayRole || role == Qt::EditRole;
    switch (index.column()) {
    case kPattern:
        return shown ? QVariant(Q(rule.pattern)) : QVariant();
    case kRegex:
        // The 正则 column is a checkbox with a fixed label. It gives no EditRole text, so it is
        // never edited as text.
        if (role == Qt::CheckStateRole)
            return rule.regex ? Qt::Checked : Qt::Unchecked;
        return role == Qt::DisplayRole ? QVariant(QStringLiteral("正则")) : QVariant();
    case kReplacement:
        return shown ? QVariant(Q(rule.replacement)) : QVariant();
    case kScope:
        // A delegate reads the choice index here, while the display roles show the caption.
        if (role == kScopeChoiceRole)
            return ChoiceOf(index.row());
        return shown ? QVariant(ScopeCaption(ChoiceOfRule(rule))) : QVariant();
    default:
        return {};
    }
}

QVariant ReplacementRulesModel::headerData(int section, Qt::Orientation orientation,
                                           int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case kPattern:
        return QStringLiteral("查找");
    case kRegex:
        return QStringLiteral("正则");
    case kReplacement:
        return QStringLiteral("替换为");
    case kScope:
        return QStringLiteral("范围");
    default:
        return {};
    }
}

Qt::ItemFlags ReplacementRulesModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags base = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Every column but 正则 is editable; 正则 is only checkable, so its changes arrive in
    // CheckStateRole.
    return index.column() == kRegex ? base | Qt::ItemIsUserCheckable : base | Qt::ItemIsEditable;
}

bool ReplacementRulesModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.row() >= rowCount())
        return false;
    ReplacementRule& rule = rules_[static_cast<std::size_t>(index.row())];
    if (index.column() == kRegex && role == Qt::CheckStateRole) {
        // Only Qt::Checked turns regex on; a partial check counts as off.
        rule.regex = value.toInt() == Qt::Checked;
    } else if (index.column() == kScope && role == kScopeChoiceRole) {
        // The choices depend on own_ and the open book, not on the rule's present scope, so the
        // index means the same list before and after this change.
        const std::vector<RuleScopeChoice> choices = ScopeChoices(index.row());
        const int choice = value.toInt();
        if (choice < 0 || choice >= static_cast<int>(choices.size()))
            return false;
        const RuleScopeChoice& chosen = choices[static_cast<std::size_t>(choice)];
        rule.scope = chosen.scope;
        rule.siteName = chosen.siteName;
        rule.bookName = chosen.bookName;
    } else if (role == Qt::EditRole && index.column() == kPattern) {
        rule.pattern = QStringToText(value.toString());
    } else if (role == Qt::EditRole && index.column() == kReplacement) {
        rule.replacement = QStringToText(value.toString());
    } else {
        return false;
    }
    // Only the edited cell and role are reported changed.
    emit dataChanged(index, index, {role});
    return true;
}

} // namespace veltrane
