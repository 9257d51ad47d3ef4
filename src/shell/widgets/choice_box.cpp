#include "shell/widgets/choice_box.h"

#include "text/codepage.h"

#include <algorithm>

namespace veltrane {

ChoiceBox::ChoiceBox(const QString& name, QWidget* parent) : QComboBox(parent) {
    setObjectName(name);
    setEditable(true);
    // Typing in the edit field never adds items: the lists are fixed or come from the stores.
    setInsertPolicy(QComboBox::NoInsert);
}

int ChoiceBox::ItemCount() const {
    return count();
}

Text ChoiceBox::ItemText(int index) const {
    return index >= 0 && index < count() ? QStringToText(itemText(index)) : Text{};
}

void ChoiceBox::AppendItem(const Text& text) {
    addItem(TextToQString(text));
}

void ChoiceBox::ClearItems() {
    clear();
}

int ChoiceBox::SelectedItem() const {
    return currentIndex();
}

void ChoiceBox::SelectItem(int index) {
    if (index < 0 || count() == 0) {
        setCurrentIndex(-1);
        return;
    }
    setCurrentIndex(std::min(index, count() - 1));
}

} // namespace veltrane
