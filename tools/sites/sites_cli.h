#pragma once
// The commands of veltrane-sites: list, export, import and check. main() only hands over the
// arguments; tests may run the commands in-process.

#include <ostream>
#include <string>
#include <vector>

namespace veltrane::sites {

inline constexpr int kExitOk = 0;
inline constexpr int kExitNothingFound = 1; // check: a step found nothing
inline constexpr int kExitBadInput = 2;     // bad usage, unreadable or invalid input

// `args` are the arguments after the program name, UTF-8. Output goes to `out`, messages to
// `err`. Returns the exit code.
[[nodiscard]] int RunSitesTool(const std::vector<std::string>& args, std::ostream& out,
                               std::ostream& err);

} // namespace veltrane::sites
