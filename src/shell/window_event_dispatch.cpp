/*
 * Gives the pending-events hook a processEvents call, so long core work keeps the window answering
 * input.
 */
#include "shell/window_event_dispatch.h"

#include "web/pending_events.h"

#include <QCoreApplication>

namespace veltrane {

void InstallWindowEventDispatch() {
    SetPendingEventsHook(
        AtMostEvery(kWindowDispatchInterval, [] { QCoreApplication::processEvents(); }));
}

} // namespace veltrane
