#pragma once
// Helpers shared by the benchmarks: timing an external command (the reference of a ratio) and
// printing the result line that bench/run promises.

#include <string>

namespace veltrane::bench {

// The chapter pattern for CataloguePage: group 1 the page address, group 2 the title.
inline constexpr char kCataloguePattern[] = "<a href=\"([^\"]*)\">([^<]*)</a>";

// A chapter list as sites serve it, in GB18030: one link per chapter, titles of a few Chinese
// words.
[[nodiscard]] std::string CataloguePage(int chapters);

// Runs `command` through /bin/sh `repetitions` times and returns the median wall time in
// seconds. Its output goes to /dev/null.
[[nodiscard]] double MedianCommandSeconds(const std::string& command, int repetitions);

// Prints both timings and, as the very last line, ratio=<ours / reference>.
void PrintRatio(const std::string& what, double oursSeconds, double referenceSeconds);

} // namespace veltrane::bench
