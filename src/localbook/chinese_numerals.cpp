/*
 * Reads chapter numbers from title text. CodePointAt decodes UTF-8 one code point at a time,
 * IsNumeralChar tells which characters can form a number, and NumeralValue turns a run of them
 * into a value. A run of plain digits is read place by place, and a run with unit characters is
 * read positionally.
 */
#include "localbook/chinese_numerals.h"

namespace veltrane::localbook {
namespace {

// 0 to 9 for a digit character, -1 otherwise.
int DigitValue(char32_t c) {
    if (c >= U'0' && c <= U'9')
        return static_cast<int>(c - U'0');
    if (c >= U'０' && c <= U'９')
        return static_cast<int>(c - U'０');
    switch (c) {
    case U'零':
    case U'〇':
    case U'○':
    case U'Ｏ':
        return 0;
    case U'一':
    case U'壹':
    case U'幺':
        return 1;
    case U'二':
    case U'两':
    case U'兩':
    case U'贰':
    case U'貳':
        return 2;
    case U'三':
    case U'叁':
    case U'參':
        return 3;
    case U'四':
    case U'肆':
        return 4;
    case U'五':
    case U'伍':
        return 5;
    case U'六':
    case U'陆':
    case U'陸':
        return 6;
    case U'七':
    case U'柒':
        return 7;
    case U'八':
    case U'捌':
        return 8;
    case U'九':
    case U'玖':
        return 9;
    default:
        return -1;
    }
}

// 10, 100, 1000 or 10000 for a unit character, 0 otherwise.
long long UnitValue(char32_t c) {
    switch (c) {
    case U'十':
    case U'拾':
        return 10;
    case U'百':
    case U'佰':
        return 100;
    case U'千':
    case U'仟':
        return 1000;
    case U'万':
    case U'萬':
        return 10000;
    default:
        return 0;
    }
}

// 一百二十三, 两千零五, 十五: units in falling order below 万, then 万 over all of it.
std::optional<long long> PositionalValue(std::u32string_view s) {
    // section holds the value below the current 万, total holds the 万 multiples so far, digit holds
    // the last digit not yet used (-1 for none), and lastUnit holds the last unit seen, which
    // later units must stay below.
    long long total = 0, section = 0, digit = -1;
    long long lastUnit = 100000;
    for (char32_t c : s) {
        const int d = DigitValue(c);
        if (d >= 0) {
            digit = d;
            continue;
        }
        const long long unit = UnitValue(c);
        if (unit == 10000) {
            section += digit > 0 ? digit : 0;
            // A 万 with nothing before it counts as one 万, while 十二万 gives section 12 and so
            // 120000.
            total += (section == 0 ? 1 : section) * 10000;
            section = 0;
            digit = -1;
            lastUnit = 100000;
            continue;
        }
        if (unit >= lastUnit)
            return std::nullopt;
        // A unit with no digit before it counts once: 十五 is 10, then a trailing 5, giving 15.
        section += (digit < 0 ? 1 : digit) * unit;
        lastUnit = unit;
        digit = -1;
    }
    // A leftover digit adds as ones: in 两千零五, 零 sets digit to 0 and 五 replaces it, so 2000 plus 5
    // gives 2005.
    if (digit > 0)
        section += digit;
    return total + section;
}

} // namespace

CodePoint CodePointAt(std::string_view s, std::size_t i) {
    // `i` must be below s.size().
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80)
        return {b, 1};
    // The lead byte gives the length; a continuation byte in lead position gives n 0, and a
    // sequence running past the end gives the replacement character too.
    std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    if (n == 0 || i + n > s.size())
        return {0xFFFD, 1};
    // The mask keeps the lead byte's payload bits, five for a two-byte sequence down to three for
    // a four-byte one, and each continuation byte adds six.
    char32_t value = b & (0x3F >> (n - 1));
    for (std::size_t k = 1; k < n; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80)
            return {0xFFFD, 1};
        value = (value << 6) | (c & 0x3F);
    }
    return {value, n};
}

bool IsNumeralChar(char32_t c) {
    return DigitValue(c) >= 0 || UnitValue(c) != 0;
}

std::optional<long long> NumeralValue(std::u32string_view s) {
    // Twelve characters keep a digit-by-digit value below 10^12, well within long long.
    if (s.empty() || s.size() > 12)
        return std::nullopt;
    bool units = false;
    for (char32_t c : s) {
        if (!IsNumeralChar(c))
            return std::nullopt;
        units = units || UnitValue(c) != 0;
    }
    if (units)
        return PositionalValue(s);
    long long value = 0;
    // Digit by digit: 一〇二 reads 1, then 10, then 102.
    for (char32_t c : s)
        value = value * 10 + DigitValue(c);
    return value;
}

} // namespace veltrane::localbook
