#include "shell/settings_panel.h"

#include "reading/read_ahead.h"
#include "shell/choice_box.h"
#include "shell/panel_controls.h"

#include <QLineEdit>
#include <QSpinBox>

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
    // Below the two specified choices, in the room the panel has left.
    MakeLabel(this, QStringLiteral("标签预读章节"), QStringLiteral("预读章节："), {13, 69, 56, 16});
    readAhead_ = new QSpinBox(this);
    readAhead_->setObjectName(QStringLiteral("数值框预读章节"));
    readAhead_->setGeometry(69, 68, 72, 18);
    readAhead_->setRange(0, kMaxReadAheadChapters);
    readAhead_->setValue(kDefaultReadAheadChapters);
    readAhead_->setSpecialValueText(QStringLiteral("关闭"));
    readAhead_->setToolTip(QStringLiteral("翻页前先读好的后续章节数，0 为关闭"));
}

} // namespace veltrane
