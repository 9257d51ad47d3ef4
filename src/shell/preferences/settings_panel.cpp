#include "shell/preferences/settings_panel.h"

#include "reading/book/read_ahead.h"
#include "reading/control_lists.h"
#include "shell/panel_controls.h"
#include "shell/widgets/choice_box.h"
#include "shell/window_layout.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <span>
#include <string_view>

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

void AddItems(ChoiceBox& box, std::span<const std::string_view> items) {
    for (const std::string_view item : items)
        box.addItem(QString::fromUtf8(item.data(), static_cast<qsizetype>(item.size())));
}

// Two buttons side by side in `row`, half of it each. They give up the usual padding, and their
// type steps down until both texts fit whole.
void FitInRow(QPushButton& left, QPushButton& right, const QRect& row) {
    constexpr double kSmallestPointSize = 6;
    for (QPushButton* button : {&left, &right})
        button->setStyleSheet(QStringLiteral("QPushButton { padding: 0px 1px; }"));
    const int half = row.width() / 2;
    QFont font = left.font();
    const auto fits = [&](const QPushButton& button) {
        const int frame =
            button.sizeHint().width() - button.fontMetrics().horizontalAdvance(button.text());
        return QFontMetrics(font).horizontalAdvance(button.text()) + frame <= half;
    };
    while ((!fits(left) || !fits(right)) && font.pointSizeF() - 0.5 >= kSmallestPointSize)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    left.setFont(font);
    right.setFont(font);
    left.setGeometry(row.x(), row.y(), half, row.height());
    right.setGeometry(row.x() + half, row.y(), row.width() - half, row.height());
}

} // namespace

SettingsPanel::SettingsPanel(QWidget* parent) : QGroupBox(QStringLiteral("设置"), parent) {
    setObjectName(QStringLiteral("分组框设置"));
    MakeFloatingPanel(this);
    MakeLabel(this, QStringLiteral("标签字体"), QStringLiteral("字体大小："),
              layout::kFontSizeLabel);
    fontSize_ = new ChoiceBox(QStringLiteral("组合框字体大小"), this);
    fontSize_->setGeometry(layout::kFontSizeBox);
    AddItems(*fontSize_, kFontSizeItems);
    MakeLabel(this, QStringLiteral("标签背景颜色"), QStringLiteral("背景颜色："),
              layout::kBackgroundLabel);
    background_ = new ChoiceBox(QStringLiteral("组合框背景颜色"), this);
    background_->setGeometry(layout::kBackgroundBox);
    AddItems(*background_, kBackgroundItems);
    ChooseFromListOnly(*fontSize_);
    ChooseFromListOnly(*background_);
    MakeLabel(this, QStringLiteral("标签预读章节"), QStringLiteral("预读章节："),
              layout::kReadAheadLabel);
    readAhead_ = new QSpinBox(this);
    readAhead_->setObjectName(QStringLiteral("数值框预读章节"));
    readAhead_->setGeometry(layout::kReadAheadBox);
    readAhead_->setRange(0, kMaxReadAheadChapters);
    readAhead_->setValue(kDefaultReadAheadChapters);
    readAhead_->setSpecialValueText(QStringLiteral("关闭"));
    readAhead_->setToolTip(QStringLiteral("翻页前先读好的后续章节数，0 为关闭"));
    readingStyle_ =
        MakeButton(this, QStringLiteral("按钮阅读样式"), QStringLiteral("阅读样式…"), QRect());
    replacementRules_ =
        MakeButton(this, QStringLiteral("按钮替换规则"), QStringLiteral("替换规则…"), QRect());
    FitInRow(*readingStyle_, *replacementRules_, layout::kCaptionButtonsRow);
}

} // namespace veltrane
