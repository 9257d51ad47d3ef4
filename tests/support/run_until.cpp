#include "support/run_until.h"

#include <QEventLoop>
#include <QTimer>

#include <chrono>

namespace veltrane::test {

void RunUntil(const std::function<bool()>& finished) {
    using namespace std::chrono_literals;
    QEventLoop loop;
    // The single-shot guard quits the loop after 60 s even if finished never holds, and the caller
    // gets no sign of it.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(60s);
    QTimer poll;
    // Checked from inside the loop, so events keep running between checks.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (finished())
            loop.quit();
    });
    poll.start(1ms);
    loop.exec();
}

} // namespace veltrane::test
