#pragma once
// The settings panel 分组框设置: font size and background colour of the chapter page, how many
// chapters are read ahead, and the buttons that open the reading style and replacement rules
// dialogs.

#include <QGroupBox>

class QPushButton;
class QSpinBox;

namespace veltrane {

class ChoiceBox;

class SettingsPanel : public QGroupBox {
    Q_OBJECT
public:
    explicit SettingsPanel(QWidget* parent);

    ChoiceBox& FontSize() { return *fontSize_; }
    ChoiceBox& Background() { return *background_; }
    QSpinBox& ReadAhead() { return *readAhead_; }
    QPushButton& ReadingStyleButton() { return *readingStyle_; }
    QPushButton& ReplacementRulesButton() { return *replacementRules_; }

private:
    ChoiceBox* fontSize_;
    ChoiceBox* background_;
    QSpinBox* readAhead_;
    QPushButton* readingStyle_;
    QPushButton* replacementRules_;
};

} // namespace veltrane
