#pragma once
// Conversions at the edges of the program: Texts are GB18030 bytes inside, UTF-8 for SQLite,
// PCRE2 and JSON, UTF-16 (QString) for Qt. Invalid input never truncates the rest of the text:
// when decoding GB18030, a byte that cannot start or continue a character (or a well-formed
// sequence without a mapping, as a whole) becomes U+FFFD; when encoding, each ill-formed piece of
// UTF-8 (or a character without a mapping) becomes '?'.

#include "text.h"

#include <QString>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace veltrane {

[[nodiscard]] std::string Gb18030ToUtf8(std::string_view gb);
[[nodiscard]] Text Utf8ToGb18030(std::string_view utf8);
// The same conversion handed out a piece at a time as it fills (whole characters only), so that a
// long text can be written out without its UTF-8 ever standing whole.
void Gb18030ToUtf8InPieces(std::string_view gb,
                           const std::function<void(std::string_view utf8)>& piece);
// Source files are UTF-8; a Chinese literal used as a Text goes through this: Gb("书库信息").
[[nodiscard]] inline Text Gb(std::string_view utf8) {
    return Utf8ToGb18030(utf8);
}

[[nodiscard]] QString TextToQString(const Text& t);
[[nodiscard]] Text QStringToText(const QString& s);

// Converts bytes declared to be in `charset` (an IANA name such as "utf-8" or "big5") into
// GB18030, at most `capBytes` of it: the input beyond what fills the cap is not converted.
// Returns false, leaving `out` untouched, when iconv does not know the charset.
[[nodiscard]] bool ConvertToGb18030(std::string_view bytes, const std::string& charset, Text& out,
                                    std::size_t capBytes = static_cast<std::size_t>(-1));

} // namespace veltrane
