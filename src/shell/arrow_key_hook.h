#pragma once
// The arrow-key hook: an event filter on the application that sees every key press of every
// widget of the program, the main window's controls, the browser view and the message boxes
// alike. Right runs `next` and Left runs `previous`, once per key-down from the user (each
// auto-repeat included, Alt not held), before the key goes on to its widget; the key is never
// consumed.

#include <QObject>
#include <QPointer>
#include <functional>

class QKeyEvent;

namespace veltrane {

class ArrowKeyHook : public QObject {
    Q_OBJECT
public:
    ArrowKeyHook(std::function<void()> next, std::function<void()> previous);
    ~ArrowKeyHook() override;

    void Install();
    void Remove();
    [[nodiscard]] bool IsInstalled() const { return installed_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] bool AlreadyActedOn(const QKeyEvent& key, const QWidget& receiver) const;

    std::function<void()> next_;
    std::function<void()> previous_;
    bool installed_ = false;
    // The last key press acted on and the widget where it was first seen. Qt offers a key that a
    // widget ignores to its parents in turn, as the same event; those offers are not new presses.
    const QKeyEvent* lastEvent_ = nullptr;
    quint64 lastTimestamp_ = 0;
    QPointer<QWidget> lastReceiver_;
};

} // namespace veltrane
