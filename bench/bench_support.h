#pragma once
// Helpers shared by the benchmarks: the chapter-list page they read, medians, and the result
// lines that bench/run promises.

#include <chrono>
#include <string>
#include <vector>

namespace veltrane::bench {

using Clock = std::chrono::steady_clock;

// The chapter pattern for CataloguePage: group 1 the page address, group 2 the title.
inline constexpr char kCataloguePattern[] = "<a href=\"([^\"]*)\">([^<]*)</a>";

// A chapter list as sites serve it, in GB18030: one link per chapter (chapter k, from 0, at
// /book/31415/<1000001 + k>.html), titles of a few Chinese words.
[[nodiscard]] std::string CataloguePage(int chapters);

[[nodiscard]] double SecondsSince(Clock::time_point start);
[[nodiscard]] double Median(std::vector<double> values);

// Prints "what: ours X unit, reference Y unit" and, as the very last line, ratio=<ours /
// reference>. Times are given in seconds and printed in milliseconds.
void PrintRatio(const std::string& what, double oursSeconds, double referenceSeconds);
void PrintFigures(const std::string& what, double ours, double reference, const char* unit);
// For a run of timings of both sides (seconds): a line with the fastest of each, which load on
// the machine disturbs least, then PrintRatio of the medians.
void PrintTimings(const std::string& what, const std::vector<double>& ours,
                  const std::vector<double>& reference);

} // namespace veltrane::bench

namespace veltrane::bench {

// The reference sides' own tools: a libcurl easy transfer into memory, and iconv.
[[nodiscard]] std::string LibcurlGet(const std::string& url);
[[nodiscard]] std::string IconvGb18030ToUtf8(const std::string& gb);

} // namespace veltrane::bench
