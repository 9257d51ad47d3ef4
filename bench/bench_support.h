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

// The load average over 1, 5 and 15 minutes, as /proc/loadavg gives it.
[[nodiscard]] std::string LoadAverage();

// What one benchmark row stands for: a gate is held to the benchmark's goal, a context row is
// printed beside it for explanation only.
enum class Row { Gate, Context };

// Prints "what: ours X unit, reference Y unit" (the medians), a machine-readable line
// "row<TAB>what<TAB>unit<TAB>gate|context<TAB>ours median, min, max<TAB>reference median, min,
// max" that bench/run all gathers into its table, and, as the very last line, ratio=<ours /
// reference> of the medians. Values are printed as given.
void PrintFigures(const std::string& what, const std::vector<double>& ours,
                  const std::vector<double>& reference, const char* unit, Row row = Row::Gate);
void PrintFigures(const std::string& what, double ours, double reference, const char* unit,
                  Row row = Row::Gate);
// The same for times given in seconds, printed in milliseconds.
void PrintTimings(const std::string& what, const std::vector<double>& ours,
                  const std::vector<double>& reference, Row row = Row::Gate);
void PrintRatio(const std::string& what, double oursSeconds, double referenceSeconds,
                Row row = Row::Gate);

} // namespace veltrane::bench

namespace veltrane::bench {

// The reference sides' own tools: a libcurl easy transfer into memory, and iconv.
[[nodiscard]] std::string LibcurlGet(const std::string& url);
[[nodiscard]] std::string IconvGb18030ToUtf8(const std::string& gb);

} // namespace veltrane::bench
