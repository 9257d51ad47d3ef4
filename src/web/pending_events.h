#pragma once
// The core keeps the window alive by calling ProcessPendingEvents at fixed points of long work
// (before every read of an HTTP answer, between the passes of a search, around a chapter
// display). The shell installs the real dispatcher; without one, the call does nothing.

#include <functional>

namespace veltrane {

void SetPendingEventsHook(std::function<void()> hook);
void ProcessPendingEvents();

} // namespace veltrane
