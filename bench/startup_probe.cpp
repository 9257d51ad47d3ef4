// Preloaded (LD_PRELOAD) into both programs that the start-up benchmark times, so that one and
// the same probe stops both clocks. Once the application object exists it looks, every
// millisecond of the event loop, for a browser view; when that view has finished its first load
// in a window that is shown and exposed (a failed load ends the process without a figure), it
// prints "elapsed=<seconds>" since the moment given in VELTRANE_PROBE_SPAWNED_AT (nanoseconds of
// the steady clock, taken by the parent just before it spawned the program) and ends the process at
// once, so that shutting down is not counted.

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWebEngineView>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

long long NowNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Probe {
    QPointer<QWebEngineView> view;
    bool loaded = false;
    long long loadedAt = 0;
};

bool Shown(const QWebEngineView& view) {
    const QWidget* window = view.window();
    return window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed();
}

[[noreturn]] void Report(long long at) {
    const char* spawned = std::getenv("VELTRANE_PROBE_SPAWNED_AT");
    std::printf("elapsed=%.6f\n", (at - (spawned ? std::atoll(spawned) : at)) / 1e9);
    std::fflush(stdout);
    _exit(0);
}

void Check(Probe& probe) {
    if (!probe.view) {
        for (QWidget* widget : QApplication::allWidgets()) {
            if (auto* view = qobject_cast<QWebEngineView*>(widget)) {
                probe.view = view;
                QObject::connect(view, &QWebEngineView::loadFinished, [&probe](bool ok) {
                    if (probe.loaded)
                        return;
                    if (!ok) { // a page that did not load is no start-up to time
                        std::printf("the first load failed\n");
                        std::fflush(stdout);
                        _exit(1);
                    }
                    probe.loaded = true;
                    probe.loadedAt = NowNanoseconds();
                    if (Shown(*probe.view))
                        Report(probe.loadedAt);
                });
                break;
            }
        }
    }
    // Loaded before its window was exposed: the page is shown once the window is.
    if (probe.view && probe.loaded && Shown(*probe.view))
        Report(NowNanoseconds());
}

void Install() {
    if (!std::getenv("VELTRANE_PROBE_SPAWNED_AT"))
        return;
    QTimer::singleShot(0, [] {
        static Probe probe;
        auto* timer = new QTimer(QCoreApplication::instance());
        QObject::connect(timer, &QTimer::timeout, [] { Check(probe); });
        timer->start(1);
    });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(Install)
