#include "bench_support.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace veltrane::bench {

double MedianCommandSeconds(const std::string& command, int repetitions) {
    std::vector<double> times;
    const std::string quiet = command + " >/dev/null 2>&1";
    for (int i = 0; i < repetitions; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(quiet.c_str()) != 0)
            std::fprintf(stderr, "reference command failed: %s\n", command.c_str());
        times.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void PrintRatio(const std::string& what, double oursSeconds, double referenceSeconds) {
    std::printf("%s: ours %.3f ms, reference %.3f ms\n", what.c_str(), oursSeconds * 1e3,
                referenceSeconds * 1e3);
    std::printf("ratio=%.3f\n", oursSeconds / referenceSeconds);
    std::fflush(stdout);
}

} // namespace veltrane::bench
