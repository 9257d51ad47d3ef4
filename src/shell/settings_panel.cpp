#include "shell/settings_panel.h"

#include "shell/choice_box.h"
#include "shell/panel_controls.h"

#include <QLineEdit>

namespace veltrane {
namespace {

// Only an item picked from the list is a choice. Qt takes typed text for a pick as well: the
// completer on Enter, and the box itself whenever editing finishes (Enter, focus out) on the text
// of an item; both raise `activated`, which would store the settings and fetch the chapter again
// while the user is still typing. Without the completer and those two connections, typed text
// changes nothing.
void ChooseFromListOnly(ChoiceBox& box) {
    box.setCompleter(nullptr);
    QObject::disconnect(box.lineEdit(), &QLineEdit::editingFinished, &box, nullptr);
    QObject::disconnect(box.lineEdit(), &QLineEdit::returnPressed, &box, nullptr);
}

} // namespace

SettingsPanel::SettingsPanel(QWidget* parent) : QGroupBox(QStringLiteral("设置"), parent) {
    setObjectName(QStringLiteral("分组框设置"));
    MakeFloatingPanel(this);
    MakeLabel(this, QStringLiteral("标签字体"), QStringLiteral("字体大小："), {13, 22, 56, 16});
    fontSize_ = new ChoiceBox(QStringLiteral("组合框字体大小"), this);
    fontSize_->setGeometry(69, 22, 72, 20);
    fontSize_->addItems(
        {QStringLiteral("大字体"), QStringLiteral("中字体"), QStringLiteral("默认字体")});
    MakeLabel(this, QStringLiteral("标签背景颜色"), QStringLiteral("背景颜色："), {13, 46, 56, 16});
    background_ = new ChoiceBox(QStringLiteral("组合框背景颜色"), this);
    background_->setGeometry(69, 46, 72, 20);
    background_->addItems({QStringLiteral("默认白色"), QStringLiteral("经典明黄"),
                           QStringLiteral("经典淡蓝"), QStringLiteral("经典淡灰")});
    ChooseFromListOnly(*fontSize_);
    ChooseFromListOnly(*background_);
}

} // namespace veltrane
