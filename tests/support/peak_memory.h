#pragma once
// The process's resident memory, for the tests that bound what a huge answer may cost.

#include <cstddef>
#include <string>

namespace veltrane::test {

// A figure of /proc/self/status in bytes: "VmRSS" now, "VmHWM" the peak since ResetPeakMemory.
[[nodiscard]] std::size_t MemoryFigure(const std::string& name);

// Starts counting the peak again from the memory resident now.
[[nodiscard]] bool ResetPeakMemory();

// The sanitizer's shadow memory and quarantine swamp any figure taken under it.
[[nodiscard]] bool UnderAddressSanitizer();

} // namespace veltrane::test
