/*
 * A press starts a drag and shows a line rubber band, created on the parent, over the bar; each
 * move shifts that line to where the bar would land; the release hides it and emits Dragged only
 * when the landing edge differs from the current one. The bar's own geometry is never changed
 * here.
 */
#include "shell/widgets/splitter_bar.h"

#include <QMouseEvent>
#include <QRubberBand>
#include <algorithm>

namespace veltrane {

SplitterBar::SplitterBar(const QString& name, QWidget* parent)
    : QWidget(parent), trackingLine_(new QRubberBand(QRubberBand::Line, parent)) {
    setObjectName(name);
    setCursor(Qt::SplitHCursor);
}

int SplitterBar::DropLeft(QMouseEvent* event) const {
    const int x = mapToParent(event->position().toPoint()).x();
    const int maxLeft = std::max(0, parentWidget()->width() - width());
    // The left edge moves by the mouse's travel since the press: bar at 100, pressed at x 102, now
    // at 150 gives 148, clamped to 0 through parent width less bar width.
    return std::clamp(geometry().left() + x - pressX_, 0, maxLeft);
}

void SplitterBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    dragging_ = true;
    pressX_ = mapToParent(event->position().toPoint()).x();
    trackingLine_->setGeometry(geometry());
    trackingLine_->show();
    trackingLine_->raise();
}

void SplitterBar::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_)
        return;
    QRect line = geometry();
    line.moveLeft(DropLeft(event));
    trackingLine_->setGeometry(line);
}

void SplitterBar::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton)
        return;
    dragging_ = false;
    trackingLine_->hide();
    const int oldLeft = geometry().left();
    const int newLeft = DropLeft(event);
    if (newLeft != oldLeft)
        emit Dragged(oldLeft, newLeft);
}

} // namespace veltrane
