#pragma once
// Conversions at the edges of the program: Texts are GB18030 bytes inside, UTF-8 for SQLite,
// PCRE2 and JSON, UTF-16 (QString) for Qt. Invalid input never truncates the rest of the text:
// every undecodable byte becomes U+FFFD when decoding GB18030, and every character that cannot be
// encoded (or invalid UTF-8 byte) becomes '?' when encoding.

#include "text.h"

#include <QString>
#include <string>
#include <string_view>

namespace veltrane {

[[nodiscard]] std::string Gb18030ToUtf8(std::string_view gb);
[[nodiscard]] Text Utf8ToGb18030(std::string_view utf8);
// Source files are UTF-8; a Chinese literal used as a Text goes through this: Gb("书库信息").
[[nodiscard]] inline Text Gb(std::string_view utf8) {
    return Utf8ToGb18030(utf8);
}

[[nodiscard]] QString TextToQString(const Text& t);
[[nodiscard]] Text QStringToText(const QString& s);

// Converts bytes declared to be in `charset` (an IANA name such as "utf-8" or "big5") into
// GB18030. Returns false, leaving `out` untouched, when iconv does not know the charset.
[[nodiscard]] bool ConvertToGb18030(std::string_view bytes, const std::string& charset, Text& out);

} // namespace veltrane
