#pragma once
// Runs the Qt event loop until a condition holds, for tests of code that works through it.

#include <functional>

namespace veltrane::test {

// Returns once `finished` holds, checking it every millisecond. The guard of 60 s only keeps a
// broken test from hanging the suite.
void RunUntil(const std::function<bool()>& finished);

} // namespace veltrane::test
