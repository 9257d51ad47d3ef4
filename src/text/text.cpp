#include "text.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <locale.h>

namespace veltrane {
namespace {

bool InRange(unsigned char c, unsigned char lo, unsigned char hi) {
    return c >= lo && c <= hi;
}

// How many bytes the character starting at t[i] has. A lead byte pairs with a next byte that can
// continue a character of the code page (the digits of a four-byte character, which the text
// model takes as two pairs, or a two-byte trail); any other byte stands alone, so one broken
// lead byte cannot swallow the marker that follows it.
size_t CharLength(const Text& t, size_t i) {
    if (!InRange(static_cast<unsigned char>(t[i]), 0x81, 0xFE) || i + 1 >= t.size())
        return 1;
    const auto next = static_cast<unsigned char>(t[i + 1]);
    return InRange(next, 0x30, 0x39) || InRange(next, 0x40, 0x7E) || InRange(next, 0x80, 0xFE) ? 2
                                                                                               : 1;
}

char FoldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// `at` is a character start of t. The second byte of a two-byte character is compared exactly
// even when case is ignored: it is no letter, whatever its value.
bool BytesEqual(const Text& t, size_t at, const Text& what, bool ignoreCase) {
    size_t nextStart = 0; // offset in `what` of the next character start of t
    for (size_t k = 0; k < what.size(); ++k) {
        const bool trail = k < nextStart;
        if (!trail)
            nextStart = k + CharLength(t, at + k);
        const char a = t[at + k], b = what[k];
        if (ignoreCase && !trail ? FoldAscii(a) != FoldAscii(b) : a != b)
            return false;
    }
    return true;
}

Text MapAsciiLetters(const Text& t, char from, char to) {
    Text out = t;
    for (size_t i = 0; i < out.size(); i += CharLength(out, i)) {
        // The trail byte of a two-byte character keeps its value, letter or not.
        if (out[i] >= from && out[i] <= to)
            out[i] = static_cast<char>(out[i] - from + (from == 'a' ? 'A' : 'a'));
    }
    return out;
}

} // namespace

int TextLength(const Text& t) {
    return static_cast<int>(t.size());
}

int TextFind(const Text& t, const Text& what, int start, bool ignoreCase) {
    const long long first = std::max(start, 1);
    if (first > TextLength(t))
        return -1;
    if (what.empty())
        return 1; // an empty needle is "found" at 1 whatever the start, as long as the area exists
    size_t i = static_cast<size_t>(first - 1);
    while (i + what.size() <= t.size()) {
        if (BytesEqual(t, i, what, ignoreCase))
            return static_cast<int>(i + 1);
        i += CharLength(t, i);
    }
    return -1;
}

Text TextLeft(const Text& t, int n) {
    if (n <= 0)
        return {};
    return t.substr(0, std::min<size_t>(n, t.size()));
}

Text TextRight(const Text& t, int n) {
    if (n <= 0)
        return {};
    const size_t count = std::min<size_t>(n, t.size());
    return t.substr(t.size() - count);
}

Text TextMid(const Text& t, int start, int n) {
    if (start < 1 || start > TextLength(t) || n <= 0)
        return {};
    return t.substr(static_cast<size_t>(start - 1), static_cast<size_t>(n));
}

Text TextDeleteSpan(const Text& t, int start, int n) {
    const size_t from = std::min<size_t>(static_cast<size_t>(std::max(start, 1) - 1), t.size());
    const size_t count = std::min<size_t>(static_cast<size_t>(std::max(n, 0)), t.size() - from);
    Text out = t;
    out.erase(from, count);
    return out;
}

Text TextReplaceAll(const Text& t, const Text& what, const Text& replacement) {
    return *TextReplaceAllWithin(t, what, replacement, Text().max_size());
}

std::optional<Text> TextReplaceAllWithin(const Text& t, const Text& what, const Text& replacement,
                                         std::size_t maxBytes) {
    if (t.empty() || what.empty())
        return t;
    Text out;
    out.reserve(std::min(t.size(), maxBytes));
    size_t i = 0;
    while (i < t.size()) {
        if (t.size() - i < what.size()) {
            out.append(t, i, Text::npos);
            break;
        }
        if (t.compare(i, what.size(), what) == 0) {
            if (replacement.size() > maxBytes - std::min(out.size(), maxBytes))
                return std::nullopt;
            out += replacement; // emitted text is never searched again
            i += what.size();
            continue;
        }
        const size_t step = CharLength(t, i);
        out.append(t, i, step);
        i += step;
    }
    if (out.size() > maxBytes)
        return std::nullopt;
    return out;
}

Text TextUpper(const Text& t) {
    return MapAsciiLetters(t, 'a', 'z');
}

Text TextLower(const Text& t) {
    return MapAsciiLetters(t, 'A', 'Z');
}

double TextToNumber(const Text& t) {
    // strtod would also read hexadecimal, "inf" and "nan"; only a plain decimal number counts.
    size_t i = 0;
    while (i < t.size() && (t[i] == ' ' || (t[i] >= '\t' && t[i] <= '\r')))
        ++i;
    const size_t begin = i;
    auto digits = [&] {
        size_t n = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9')
            ++i, ++n;
        return n;
    };
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        ++i;
    size_t mantissa = digits();
    if (i < t.size() && t[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return 0;
    size_t end = i;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            ++i;
        if (digits() > 0)
            end = i;
    }
    // The process runs in the user's locale (Qt sets it), whose decimal point may be a comma;
    // a Text number always uses '.', so parse in the C locale.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return strtod_l(t.substr(begin, end - begin).c_str(), nullptr, cLocale);
}

Text NumberToText(long long i) {
    return std::to_string(i);
}

Text RealToText(double x) {
    // Same result as "%.13g", but independent of the locale's decimal point.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, 13);
    return Text(buffer, result.ptr);
}

Text TextFromBytes(std::string_view bytes) {
    return Text(bytes.substr(0, bytes.find('\0')));
}

std::string TextToBytes(const Text& t) {
    return t;
}

Text TextBetween(const Text& t, const Text& opening, const Text& closing) {
    const int a = TextFind(t, opening);
    const int k = TextLength(opening);
    const int b = TextFind(t, closing, a + k);
    return TextMid(t, a + k, b - a - k);
}

} // namespace veltrane
