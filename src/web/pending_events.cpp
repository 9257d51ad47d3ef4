#include "pending_events.h"

namespace veltrane {
namespace {
std::function<void()>& Hook() {
    static std::function<void()> hook;
    return hook;
}
} // namespace

void SetPendingEventsHook(std::function<void()> hook) { Hook() = std::move(hook); }

void ProcessPendingEvents() {
    if (auto& hook = Hook())
        hook();
}

} // namespace veltrane
