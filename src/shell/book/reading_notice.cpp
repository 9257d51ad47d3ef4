/*
 * Shows a one-line notice strip laid over the bottom edge of a given view, with selectable text
 * and a close button that hides it. An event filter on the view keeps the strip full width at the
 * bottom after each resize, and keeps it above children the view gains later.
 */
#include "shell/book/reading_notice.h"

#include "text/codepage.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace veltrane {

ReadingNotice::ReadingNotice(QWidget& view)
    : QFrame(&view), view_(view), line_(new QLabel(this)), close_(new QToolButton(this)) {
    setObjectName(QStringLiteral("阅读提示"));
    setAccessibleName(QStringLiteral("阅读提示"));
    setAccessibleDescription(QStringLiteral("关于本章显示的提示"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    line_->setObjectName(QStringLiteral("标签阅读提示"));
    line_->setAccessibleName(QStringLiteral("阅读提示"));
    line_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    close_->setObjectName(QStringLiteral("按钮关闭阅读提示"));
    close_->setText(QStringLiteral("×"));
    close_->setAutoRaise(true);
    close_->setAccessibleName(QStringLiteral("关闭提示"));
    close_->setAccessibleDescription(QStringLiteral("关闭本章的提示"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 1, 1, 1);
    layout->addWidget(line_, 1);
    layout->addWidget(close_);
    connect(close_, &QToolButton::clicked, this, &QWidget::hide);
    view_.installEventFilter(this);
    hide();
}

void ReadingNotice::Tell(const Text& notice) {
    const QString text = TextToQString(notice);
    line_->setText(text);
    line_->setToolTip(text);
    // Text and tooltip are replaced either way; an empty notice only hides the strip.
    if (text.isEmpty()) {
        hide();
        return;
    }
    // Placed before showing, so the strip appears at the view's current bottom edge rather than
    // where it last stood.
    FollowView();
    show();
    raise();
}

QString ReadingNotice::Said() const {
    // A notice closed with the button reads as empty, though the label keeps its text.
    return isHidden() ? QString() : line_->text();
}

bool ReadingNotice::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &view_ && event->type() == QEvent::Resize)
        FollowView();
    // The page's own surface is made after the notice and may come in front of it.
    if (watched == &view_ && event->type() == QEvent::ChildAdded && !isHidden())
        raise();
    return QFrame::eventFilter(watched, event);
}

void ReadingNotice::FollowView() {
    // The strip takes its own preferred height: in a 600 px tall view, a 24 px hint puts it at y
    // 576, across the full width.
    const int height = sizeHint().height();
    setGeometry(0, view_.height() - height, view_.width(), height);
}

} // namespace veltrane
