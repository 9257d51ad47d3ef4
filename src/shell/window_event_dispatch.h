#pragma once
// The pending-events hook of the window: the long work of the core (fetches, searches, chapter
// displays) runs on the GUI thread and lets the window handle its input through this hook.

#include <chrono>

namespace veltrane {

// Input waits at most this long (plus one 512-byte read) while a fetch runs.
inline constexpr std::chrono::milliseconds kWindowDispatchInterval{1};

// Installs QCoreApplication::processEvents as the hook, run at most once per
// kWindowDispatchInterval.
void InstallWindowEventDispatch();

} // namespace veltrane
