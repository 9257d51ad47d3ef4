#pragma once
// What the fuzz targets share: the input cut into texts at its zero bytes (a Text holds none, so
// a seed file reads as the texts it is made of), and a check that stops the run with a message.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane::fuzz {

// The first `count` texts of the input, cut at zero bytes; missing ones are empty.
inline std::vector<std::string> Parts(const uint8_t* data, size_t size, size_t count) {
    std::vector<std::string> parts(count);
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    for (size_t i = 0; i < count && start <= input.size(); ++i) {
        const size_t end = input.find('\0', start);
        const size_t stop = end == std::string_view::npos ? input.size() : end;
        parts[i] = std::string(input.substr(start, stop - start));
        start = stop + 1;
    }
    return parts;
}

// A small number made from the bytes of a text (its first four, little-endian, as signed).
inline int Number(const std::string& t) {
    uint32_t n = 0;
    for (size_t i = 0; i < t.size() && i < 4; ++i)
        n |= static_cast<uint32_t>(static_cast<unsigned char>(t[i])) << (8 * i);
    return static_cast<int>(n);
}

[[noreturn]] inline void Broken(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
    std::abort();
}

} // namespace veltrane::fuzz

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition))                                                                          \
            ::veltrane::fuzz::Broken(#condition, __FILE__, __LINE__);                              \
    } while (false)
