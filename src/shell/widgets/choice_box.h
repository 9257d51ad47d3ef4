#pragma once
// A drop-down combo box with an edit field, with the item operations the workflows use.
// Selecting from code raises no `activated`; only the user's pick does.

#include "reading/reader_view.h"

#include <QComboBox>

namespace veltrane {

class ChoiceBox : public QComboBox, public ComboBox {
    Q_OBJECT
public:
    ChoiceBox(const QString& name, QWidget* parent);

    int ItemCount() const override;
    Text ItemText(int index) const override;
    void AppendItem(const Text& text) override;
    void ClearItems() override;
    int SelectedItem() const override;
    void SelectItem(int index) override;
};

} // namespace veltrane
