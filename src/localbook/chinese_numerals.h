#pragma once
// Chapter numbers as titles write them: Arabic digits (half or full width), Chinese numerals with
// 十百千万 (一百二十, 两千零三), digit by digit (一〇二), and the financial forms (壹贰叁, 拾佰仟).

#include <optional>
#include <string_view>

namespace veltrane::localbook {

// The code point at byte `i` of UTF-8 `s` and its length in bytes (a broken byte counts as one,
// with code point 0xFFFD).
struct CodePoint {
    char32_t value = 0;
    std::size_t length = 1;
};
[[nodiscard]] CodePoint CodePointAt(std::string_view s, std::size_t i);

// True for a character that may stand in a chapter number.
[[nodiscard]] bool IsNumeralChar(char32_t c);

// The value of a run of numeral characters, nothing when it does not read as a number (empty,
// too long, or units in an impossible order such as 十十).
[[nodiscard]] std::optional<long long> NumeralValue(std::u32string_view numeral);

} // namespace veltrane::localbook
