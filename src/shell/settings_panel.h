#pragma once
// The settings panel 分组框设置: font size and background colour of the chapter page.

#include <QGroupBox>

namespace veltrane {

class ChoiceBox;

class SettingsPanel : public QGroupBox {
    Q_OBJECT
public:
    explicit SettingsPanel(QWidget* parent);

    ChoiceBox& FontSize() { return *fontSize_; }
    ChoiceBox& Background() { return *background_; }

private:
    ChoiceBox* fontSize_;
    ChoiceBox* background_;
};

} // namespace veltrane
