/*
 * Builds the combo box that edits a rule's scope and remembers each box under the persistent index
 * of its cell, so it can be found again after rows move. Each box is filled from the model's scope
 * choices for its row and writes the chosen position back under kScopeChoiceRole. Because the view
 * keeps the box open and never closes it, every change goes to the model through commitData as it
 * happens.
 */
#include "shell/preferences/rule_scope_delegate.h"

#include "reading/preferences/replacement_rules_model.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace veltrane {

QWidget* RuleScopeDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                         const QModelIndex& index) const {
    auto* box = new QComboBox(parent);
    // A persistent index follows its rule when rows are moved or removed, and the QPointer turns
    // null once the box is destroyed.
    editors_.insert(QPersistentModelIndex(index), box);
    box->setObjectName(QStringLiteral("组合框规则范围"));
    box->setAccessibleName(QStringLiteral("范围"));
    box->setAccessibleDescription(QStringLiteral("规则用于全部书籍、一个书库或一本书"));
    // The choice reaches the model at once: the box stays open on its row, and is never closed
    // by the view, which is when an editor would otherwise hand its data over.
    connect(box, &QComboBox::currentIndexChanged, this,
            [this, box] { emit const_cast<RuleScopeDelegate*>(this)->commitData(box); });
    return box;
}

QComboBox* RuleScopeDelegate::EditorOf(const QModelIndex& index) const {
    // Walks every entry and compares each persistent key with `index`. An entry whose box is gone
    // is skipped, so a stale key gives null.
    for (auto it = editors_.cbegin(); it != editors_.cend(); ++it)
        if (it.key() == index && it.value())
            return it.value();
    return nullptr;
}

void RuleScopeDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* box = qobject_cast<QComboBox*>(editor);
    const auto* model = qobject_cast<const ReplacementRulesModel*>(index.model());
    if (!box || !model)
        return;
    // Blocks the box's signals during the refill, so clear() and the index set below raise no
    // currentIndexChanged that would commit a half-built value back to the model.
    const QSignalBlocker quiet(box);
    box->clear();
    for (const RuleScopeChoice& choice : model->ScopeChoices(index.row()))
        box->addItem(ScopeCaption(choice));
    // The stored choice is a position in the ScopeChoices list just added, so it selects the
    // matching caption.
    box->setCurrentIndex(index.data(ReplacementRulesModel::kScopeChoiceRole).toInt());
}

void RuleScopeDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                     const QModelIndex& index) const {
    // The combo's position, not its text, is written back; an editor that is not a combo box
    // writes nothing.
    if (auto* box = qobject_cast<QComboBox*>(editor))
        model->setData(index, box->currentIndex(), ReplacementRulesModel::kScopeChoiceRole);
}

} // namespace veltrane
