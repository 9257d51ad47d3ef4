#pragma once
// The core keeps the window alive by calling ProcessPendingEvents at fixed points of long work
// (before every read of an HTTP answer, between the passes of a search, around a chapter
// display). The shell installs the real dispatcher; without one, the call does nothing.

#include <chrono>
#include <functional>

namespace veltrane {

void SetPendingEventsHook(std::function<void()> hook);
void ProcessPendingEvents();

// `dispatch` made to run at most once per `interval`: a call sooner than that after the start of
// its last run returns at once. A fetch calls the hook before every 512-byte read, and a real
// dispatcher costs microseconds even when no event waits; throttled, a fast fetch pays for it
// about once per interval, and an event waits at most the interval plus one read.
using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;
[[nodiscard]] std::function<void()> AtMostEvery(std::chrono::steady_clock::duration interval,
                                                std::function<void()> dispatch,
                                                SteadyNow now = std::chrono::steady_clock::now);

} // namespace veltrane
