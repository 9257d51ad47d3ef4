#include "shell/book/repaint_hold.h"

#include <QWidget>

namespace veltrane {

RepaintHold::RepaintHold(QObject* parent) : QObject(parent) {
    limit_.setSingleShot(true);
    limit_.setInterval(kMaxRepaintHold);
    connect(&limit_, &QTimer::timeout, this, &RepaintHold::Release);
}

void RepaintHold::Hold(QWidget& window) {
    if (Holding() || !window.updatesEnabled())
        return;
    held_ = &window;
    window.setUpdatesEnabled(false);
    limit_.start();
}

// Turning repaints back on repaints the whole window, which brings what was held back.
void RepaintHold::Release() {
    limit_.stop();
    if (QWidget* window = held_.data()) {
        held_.clear();
        window->setUpdatesEnabled(true);
    }
}

} // namespace veltrane
