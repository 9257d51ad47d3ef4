#pragma once
// Cutting text into parts of about kPartChars characters at paragraph ends: what a file without
// chapter titles becomes, and what a chapter over kLongestChapter characters is cut into, so
// that nothing is ever dropped for its size. A single paragraph longer than a part is cut at a
// sentence end near the size, or else between two characters, never inside one.

#include <cstddef>
#include <string_view>
#include <vector>

namespace veltrane::localbook {

inline constexpr std::size_t kPartChars = 10000;
inline constexpr std::size_t kLongestChapter = 100000;

using Paragraphs = std::vector<std::string_view>; // UTF-8, without line ends

// Characters (code points) of UTF-8 text.
[[nodiscard]] std::size_t CharCount(std::string_view utf8);
[[nodiscard]] std::size_t CharCount(const Paragraphs& paragraphs);

// The parts, in order; together they hold every paragraph (or piece of one) once.
[[nodiscard]] std::vector<Paragraphs> SplitIntoParts(const Paragraphs& paragraphs,
                                                     std::size_t partChars = kPartChars);

} // namespace veltrane::localbook
