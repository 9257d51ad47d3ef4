#pragma once
// The vertical splitter 分隔条1. It does not move by itself: while the user drags it, only a
// tracking line follows the mouse; when it is dropped at a place other than where it started,
// Dragged reports its old and new left edge in the parent's coordinates, the new one kept
// inside the parent. Whoever owns the layout moves it.

#include <QWidget>

class QRubberBand;

namespace veltrane {

class SplitterBar : public QWidget {
    Q_OBJECT
public:
    SplitterBar(const QString& name, QWidget* parent);

signals:
    void Dragged(int oldLeft, int newLeft);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    [[nodiscard]] int DropLeft(QMouseEvent* event) const;

    QRubberBand* trackingLine_;
    bool dragging_ = false;
    int pressX_ = 0; // in the parent's coordinates
};

} // namespace veltrane
