#pragma once
// Holds a window's repaints while the page in its browser view is replaced. A chapter turn moves
// the chapter list's selection and erases the view before the new page has loaded. With a browser
// view inside, every frame of the window is a composition of the whole window, which a machine
// without a graphics card draws in software, several milliseconds a frame; and the engine runs
// its side of the navigation on the window's thread, so the new page waits for those frames.
// Held, they show in one frame with the new page. A page that does not load in time lets go.

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>

class QWidget;

namespace veltrane {

// Long enough for a local chapter page to load, short enough not to be seen as a stall.
inline constexpr std::chrono::milliseconds kMaxRepaintHold{200};

class RepaintHold : public QObject {
public:
    explicit RepaintHold(QObject* parent = nullptr);

    // Holds the repaints of `window` until Release or kMaxRepaintHold. A window whose repaints
    // someone else holds is left to them, and a hold already on goes on as it was.
    void Hold(QWidget& window);
    // Paints what was held back, in one frame.
    void Release();
    [[nodiscard]] bool Holding() const { return !held_.isNull(); }

private:
    QPointer<QWidget> held_;
    QTimer limit_;
};

} // namespace veltrane
