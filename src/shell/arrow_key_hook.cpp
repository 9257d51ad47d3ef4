#include "shell/arrow_key_hook.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <utility>

namespace veltrane {

ArrowKeyHook::ArrowKeyHook(std::function<void()> next, std::function<void()> previous)
    : next_(std::move(next)), previous_(std::move(previous)) {}

ArrowKeyHook::~ArrowKeyHook() {
    Remove();
}

void ArrowKeyHook::Install() {
    if (installed_ || !QCoreApplication::instance())
        return;
    QCoreApplication::instance()->installEventFilter(this);
    installed_ = true;
}

void ArrowKeyHook::Remove() {
    if (!installed_)
        return;
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    installed_ = false;
}

bool ArrowKeyHook::AlreadyActedOn(const QKeyEvent& key, const QWidget& receiver) const {
    // Qt never offers one press to the same widget twice, so a press at the same widget is a new
    // one (an auto-repeat, say), even when it reuses the address of the last one.
    return &key == lastEvent_ && key.timestamp() == lastTimestamp_ && lastReceiver_ &&
           lastReceiver_ != &receiver && receiver.isAncestorOf(lastReceiver_);
}

bool ArrowKeyHook::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyRelease && event->spontaneous()) {
        lastEvent_ = nullptr; // a press at the same address after this is a new one
        return false;
    }
    // Only presses taken from the input queue count. The browser view hands keys the page left
    // alone back to its parent as fresh, non-spontaneous events: those are not new presses, and
    // neither is the press's first stop at the native window before it reaches a widget.
    if (event->type() != QEvent::KeyPress || !event->spontaneous() || !watched->isWidgetType())
        return false;
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (key.key() != Qt::Key_Right && key.key() != Qt::Key_Left)
        return false;
    // With Alt held the arrow is a system key, meant for the window system or the view, not a
    // page turn; Ctrl and Shift with an arrow still turn pages.
    if (key.modifiers().testFlag(Qt::AltModifier))
        return false;
    auto& receiver = static_cast<QWidget&>(*watched);
    if (AlreadyActedOn(key, receiver))
        return false;
    // The chapter move may dispatch further events, this hook included; mark this press as acted
    // on only afterwards, so that its offers to the parent widgets are recognised.
    const bool right = key.key() == Qt::Key_Right;
    const quint64 timestamp = key.timestamp();
    // The browser view may replace the widget that has the keyboard focus while the new chapter
    // loads (events are dispatched during the move), and the press was on its way to that widget.
    const QPointer<QWidget> stillThere(&receiver);
    if (right && next_)
        next_();
    else if (!right && previous_)
        previous_();
    // A receiver destroyed meanwhile can be handed nothing more: the press ends here, since
    // delivering it on would touch the widget that is gone.
    if (!stillThere) {
        lastEvent_ = nullptr;
        return true;
    }
    lastEvent_ = &key;
    lastTimestamp_ = timestamp;
    lastReceiver_ = &receiver;
    return false;
}

} // namespace veltrane
