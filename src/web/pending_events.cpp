#include "pending_events.h"

#include <memory>
#include <optional>

namespace veltrane {
namespace {
// Held by shared pointer so that a hook which replaces the hook while it runs (a handler started
// from inside it) does not destroy the function that is still executing.
std::shared_ptr<const std::function<void()>>& Hook() {
    static std::shared_ptr<const std::function<void()>> hook;
    return hook;
}
} // namespace

void SetPendingEventsHook(std::function<void()> hook) {
    Hook() = hook ? std::make_shared<const std::function<void()>>(std::move(hook)) : nullptr;
}

void ProcessPendingEvents() {
    if (const auto hook = Hook())
        (*hook)();
}

std::function<void()> AtMostEvery(std::chrono::steady_clock::duration interval,
                                  std::function<void()> dispatch, SteadyNow now) {
    // Stamped before dispatching, so that calls made from inside a handler (a nested fetch) are
    // throttled as well.
    auto lastRun = std::make_shared<std::optional<std::chrono::steady_clock::time_point>>();
    return [interval, dispatch = std::move(dispatch), now = std::move(now), lastRun] {
        const auto t = now();
        if (*lastRun && t - **lastRun < interval)
            return;
        *lastRun = t;
        dispatch();
    };
}

} // namespace veltrane
