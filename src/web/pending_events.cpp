#include "pending_events.h"

#include <memory>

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

} // namespace veltrane
