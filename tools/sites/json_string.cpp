/*
 * Converts the text to UTF-8 piece by piece and escapes each piece byte by byte into one reused
 * buffer, writing it out before the next piece is converted.
 */
#include "json_string.h"

#include "text/codepage.h"

#include <string>

namespace veltrane::sites {
namespace {

void AppendEscaped(std::string& out, char c) {
    static constexpr char kHex[] = "0123456789abcdef";
    switch (c) {
    case '"':
        out += "\\\"";
        return;
    case '\\':
        out += "\\\\";
        return;
    case '\b':
        out += "\\b";
        return;
    case '\f':
        out += "\\f";
        return;
    case '\n':
        out += "\\n";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\t':
        out += "\\t";
        return;
    default:
        break;
    }
    // Bytes of multi-byte UTF-8 characters are all 0x80 or above, so they are copied unchanged and
    // escaping byte by byte never splits a character.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20) {
        out += c;
        return;
    }
    out += "\\u00";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
}

} // namespace

void WriteJsonString(std::ostream& out, const Text& text) {
    out << '"';
    std::string escaped;
    Gb18030ToUtf8InPieces(text, [&](std::string_view utf8) {
        // Cleared for each piece, so the buffer holds only one piece's escaped bytes at a time.
        escaped.clear();
        for (const char c : utf8)
            AppendEscaped(escaped, c);
        out.write(escaped.data(), static_cast<std::streamsize>(escaped.size()));
    });
    out << '"';
}

} // namespace veltrane::sites
