#pragma once
// The text model of the whole program: a Text is a byte string in the GB18030 code page
// (a superset of GBK with the same lead-byte rule), without zero bytes. Lengths and positions
// count bytes and positions are 1-based; a search that finds nothing gives -1, and callers
// compute with that value (TextBetween relies on it). A lead byte (0x81 to 0xFE) and the byte
// after it are one character when that byte can continue a character of the code page; every
// other byte, a broken lead byte included, is a character by itself. Searches and replacements
// match only at character starts, while the cutting operations count plain bytes and may split
// a character.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace veltrane {

using Text = std::string;

[[nodiscard]] int TextLength(const Text& t);
[[nodiscard]] int TextFind(const Text& t, const Text& what, int start = 1, bool ignoreCase = false);
[[nodiscard]] Text TextLeft(const Text& t, int n);
[[nodiscard]] Text TextRight(const Text& t, int n);
[[nodiscard]] Text TextMid(const Text& t, int start, int n);
[[nodiscard]] Text TextDeleteSpan(const Text& t, int start, int n);
[[nodiscard]] Text TextReplaceAll(const Text& t, const Text& what, const Text& replacement);
// The largest text a replacement made from a reader's rule may grow to: a rule that multiplies
// what it finds ("a" into a thousand "a") stops there instead of taking every byte of memory.
inline constexpr std::size_t kMaxReplacedTextBytes = 256 * 1024 * 1024;
// TextReplaceAll, or nothing as soon as the result would grow past `maxBytes`.
[[nodiscard]] std::optional<Text> TextReplaceAllWithin(const Text& t, const Text& what,
                                                       const Text& replacement,
                                                       std::size_t maxBytes);
[[nodiscard]] Text TextUpper(const Text& t);
[[nodiscard]] Text TextLower(const Text& t);
[[nodiscard]] double TextToNumber(const Text& t);
[[nodiscard]] Text NumberToText(long long i);
[[nodiscard]] Text RealToText(double x);
[[nodiscard]] Text TextFromBytes(std::string_view bytes);
[[nodiscard]] std::string TextToBytes(const Text& t);
[[nodiscard]] Text TextBetween(const Text& t, const Text& opening, const Text& closing);

} // namespace veltrane
