#include "support/peak_memory.h"

#include <fstream>

namespace veltrane::test {

// Lines read like "VmRSS:    1234 kB". stoull skips the spaces and stops at " kB", and the kB
// figure is multiplied by 1024. An absent name gives 0.
std::size_t MemoryFigure(const std::string& name) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(name + ":"))
            return std::stoull(line.substr(name.size() + 1)) * 1024;
    return 0;
}

bool ResetPeakMemory() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    // Reports only whether the write to clear_refs succeeded.
    return clear.good();
}

bool UnderAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}

} // namespace veltrane::test
