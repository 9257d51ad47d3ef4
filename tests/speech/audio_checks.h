#pragma once
// What a test can say about synthesized audio: how loud it is.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace veltrane::test {

// Root mean square of the samples, 0 for none. Speech from espeak-ng sits in the thousands;
// silence is 0.
inline double Loudness(const std::vector<std::int16_t>& samples, std::size_t from = 0,
                       std::size_t to = SIZE_MAX) {
    to = std::min(to, samples.size());
    if (from >= to)
        return 0;
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

} // namespace veltrane::test
