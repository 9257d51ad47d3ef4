#pragma once
// The editor of a rule's 范围 in the rules table: a combo box of the scopes the rule may take
// (ReplacementRulesModel::ScopeChoices), kept open on every row, whose choice goes to the model
// as soon as the reader makes it.

#include <QHash>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>

class QComboBox;

namespace veltrane {

class RuleScopeDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    // The box open on `index` (it follows its rule when rules move); null when none is.
    [[nodiscard]] QComboBox* EditorOf(const QModelIndex& index) const;

private:
    mutable QHash<QPersistentModelIndex, QPointer<QComboBox>> editors_;
};

} // namespace veltrane
