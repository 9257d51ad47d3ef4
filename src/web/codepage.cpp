#include "codepage.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace veltrane {
namespace {

constexpr std::string_view kUtf8Replacement = "\xEF\xBF\xBD"; // U+FFFD
constexpr std::string_view kGbReplacement = "?";

bool InRange(unsigned char c, unsigned char lo, unsigned char hi) {
    return c >= lo && c <= hi;
}

unsigned char ByteAt(std::string_view s, size_t i) {
    return static_cast<unsigned char>(s[i]);
}

// How many bytes one undecodable GB18030 sequence at the start of `s` covers. A well-formed
// but unassigned sequence goes as a whole; otherwise only the lead byte goes, so that an ASCII
// byte after a broken lead byte is kept.
size_t Gb18030BadLength(std::string_view s) {
    if (s.size() >= 4 && InRange(ByteAt(s, 0), 0x81, 0xFE) && InRange(ByteAt(s, 1), 0x30, 0x39) &&
        InRange(ByteAt(s, 2), 0x81, 0xFE) && InRange(ByteAt(s, 3), 0x30, 0x39))
        return 4;
    if (s.size() >= 2 && InRange(ByteAt(s, 0), 0x81, 0xFE) && InRange(ByteAt(s, 1), 0x80, 0xFE))
        return 2;
    return 1;
}

// The maximal part of a UTF-8 sequence at the start of `s` that could begin a character: an
// invalid or truncated sequence becomes one replacement, not one per byte.
size_t Utf8BadLength(std::string_view s) {
    const unsigned char lead = ByteAt(s, 0);
    size_t trail = 0;
    unsigned char lo = 0x80, hi = 0xBF; // allowed range of the first trail byte
    if (InRange(lead, 0xC2, 0xDF)) {
        trail = 1;
    } else if (InRange(lead, 0xE0, 0xEF)) {
        trail = 2;
        lo = lead == 0xE0 ? 0xA0 : 0x80;
        hi = lead == 0xED ? 0x9F : 0xBF;
    } else if (InRange(lead, 0xF0, 0xF4)) {
        trail = 3;
        lo = lead == 0xF0 ? 0x90 : 0x80;
        hi = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 1;
    }
    size_t n = 1;
    for (; n <= trail && n < s.size(); ++n) {
        if (!InRange(ByteAt(s, n), n == 1 ? lo : 0x80, n == 1 ? hi : 0xBF))
            break;
    }
    return n;
}

size_t OneByte(std::string_view) {
    return 1;
}

using BadLength = size_t (*)(std::string_view);

class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (Ok())
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    [[nodiscard]] bool Ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts all of `in`. Where the input cannot be converted, `replacement` is written and
    // badLength(rest) bytes are skipped; the rest of the input is always converted.
    [[nodiscard]] std::string Run(std::string_view in, std::string_view replacement,
                                  BadLength badLength) {
        std::string out;
        if (!Ok()) {
            RunWithoutIconv(in, replacement, badLength, out);
            return out;
        }
        iconv(cd_, nullptr, nullptr, nullptr, nullptr); // back to the initial state
        // The output grows with the input only (at most three bytes per input byte); the input
        // is bounded by whoever read it.
        out.reserve(in.size() + in.size() / 2);
        char buffer[16 * 1024];
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        while (srcLeft > 0) {
            char* dst = buffer;
            size_t dstLeft = sizeof buffer;
            const size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            const int error = errno;
            out.append(buffer, static_cast<size_t>(dst - buffer));
            if (rc != static_cast<size_t>(-1))
                break;
            if (error == E2BIG && dst != buffer)
                continue;
            // EILSEQ (invalid), EINVAL (cut off at the end) or anything unexpected.
            const size_t skip = std::min(badLength({src, srcLeft}), srcLeft);
            out += replacement;
            src += skip;
            srcLeft -= skip;
        }
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        iconv(cd_, nullptr, nullptr, &dst, &dstLeft); // a closing shift sequence, if any
        out.append(buffer, static_cast<size_t>(dst - buffer));
        return out;
    }

private:
    // Without a usable iconv nothing but ASCII can be carried over, and nothing is lost silently.
    static void RunWithoutIconv(std::string_view in, std::string_view replacement,
                                BadLength badLength, std::string& out) {
        for (size_t i = 0; i < in.size();) {
            if (ByteAt(in, i) < 0x80) {
                out += in[i++];
            } else {
                out += replacement;
                i += std::min(badLength(in.substr(i)), in.size() - i);
            }
        }
    }

    iconv_t cd_;
};

// One descriptor per thread: iconv keeps state in it, so it must not be shared.
Converter& GbToUtf8Converter() {
    thread_local Converter converter("UTF-8", "GB18030");
    return converter;
}

Converter& Utf8ToGbConverter() {
    thread_local Converter converter("GB18030", "UTF-8");
    return converter;
}

char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsCharsetNameByte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
           c == ':' || c == '+';
}

// Turns a declared charset label into a name for iconv, or "" when it cannot be one. Only plain
// names pass: iconv would read "//" or "," suffixes as conversion options.
std::string IconvCharsetName(const std::string& label) {
    const size_t first = label.find_first_not_of(" \t\r\n\"'");
    const size_t last = label.find_last_not_of(" \t\r\n\"'");
    if (first == std::string::npos)
        return {};
    std::string name;
    for (size_t i = first; i <= last; ++i) {
        const char c = AsciiUpper(label[i]);
        if (!IsCharsetNameByte(c))
            return {};
        name += c;
    }
    // As browsers do: the GBK family is decoded as its superset, and Latin-1 labels mean the
    // Windows code page (pages so labelled use its quotes and dashes in 0x80-0x9F).
    if (name == "GBK" || name == "GB2312" || name == "X-GBK" || name == "CP936" ||
        name == "EUC-CN" || name == "GB_2312-80")
        return "GB18030";
    if (name == "ISO-8859-1" || name == "ISO8859-1" || name == "LATIN1" || name == "US-ASCII" ||
        name == "ASCII")
        return "WINDOWS-1252";
    return name;
}

} // namespace

std::string Gb18030ToUtf8(std::string_view gb) {
    return GbToUtf8Converter().Run(gb, kUtf8Replacement, Gb18030BadLength);
}

Text Utf8ToGb18030(std::string_view utf8) {
    return Utf8ToGbConverter().Run(utf8, kGbReplacement, Utf8BadLength);
}

QString TextToQString(const Text& t) {
    const std::string utf8 = Gb18030ToUtf8(t);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

Text QStringToText(const QString& s) {
    const QByteArray utf8 = s.toUtf8();
    return Utf8ToGb18030(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

bool ConvertToGb18030(std::string_view bytes, const std::string& charset, Text& out) {
    const std::string name = IconvCharsetName(charset);
    if (name.empty())
        return false;
    Converter toUtf8("UTF-8", name.c_str());
    if (!toUtf8.Ok())
        return false;
    const BadLength badLength = name == "GB18030"                     ? Gb18030BadLength
                                : (name == "UTF-8" || name == "UTF8") ? Utf8BadLength
                                                                      : OneByte;
    out = Utf8ToGb18030(toUtf8.Run(bytes, kUtf8Replacement, badLength));
    return true;
}

} // namespace veltrane
