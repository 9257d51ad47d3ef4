#include "codepage.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iconv.h>
#include <vector>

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
        (void)Feed(in, true, replacement, badLength, out);
        Flush(out);
        return out;
    }

    // Converts `in` onto the end of `out`, with the replacement rules of Run. Unless `final`, a
    // sequence cut off at the end of `in` is left for the next call, which goes on in the same
    // state: returns how many bytes of `in` were used.
    [[nodiscard]] size_t Feed(std::string_view in, bool final, std::string_view replacement,
                              BadLength badLength, std::string& out) {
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
            if (error == EINVAL && !final)
                break;
            // EILSEQ (invalid), EINVAL (cut off at the end) or anything unexpected.
            const size_t skip = std::min(badLength({src, srcLeft}), srcLeft);
            out += replacement;
            src += skip;
            srcLeft -= skip;
        }
        return in.size() - srcLeft;
    }

    // Ends the input: a closing shift sequence, if any.
    void Flush(std::string& out) {
        char buffer[64];
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        iconv(cd_, nullptr, nullptr, &dst, &dstLeft);
        out.append(buffer, static_cast<size_t>(dst - buffer));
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

// Table-driven GB18030 <-> UTF-8 for the two conversions that every page goes through. The
// tables are filled once from iconv itself, so both paths give iconv's mapping; a sequence the
// tables do not know goes through iconv alone, with the same replacement rules as above.
constexpr uint32_t kSupplementaryBase = 189000; // linear index of 0x90308130, U+10000
constexpr uint32_t kFourByteBmpEnd = 39420;     // linear index of 0x84318730, past U+FFFF

bool IsLead(unsigned char c) {
    return InRange(c, 0x81, 0xFE);
}
bool IsTwoByteTrail(unsigned char c) {
    return InRange(c, 0x40, 0x7E) || InRange(c, 0x80, 0xFE);
}
bool IsFourByteDigit(unsigned char c) {
    return InRange(c, 0x30, 0x39);
}

size_t TwoByteIndex(unsigned char lead, unsigned char trail) {
    return static_cast<size_t>(lead - 0x81) * 191 + (trail - 0x40);
}

uint32_t FourByteIndex(std::string_view s) {
    return ((static_cast<uint32_t>(ByteAt(s, 0) - 0x81) * 10 + (ByteAt(s, 1) - 0x30)) * 126 +
            (ByteAt(s, 2) - 0x81)) *
               10 +
           (ByteAt(s, 3) - 0x30);
}

void AppendFourByte(std::string& out, uint32_t index) {
    char bytes[4];
    bytes[3] = static_cast<char>(0x30 + index % 10);
    index /= 10;
    bytes[2] = static_cast<char>(0x81 + index % 126);
    index /= 126;
    bytes[1] = static_cast<char>(0x30 + index % 10);
    bytes[0] = static_cast<char>(0x81 + index / 10);
    out.append(bytes, 4);
}

void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The code point of the well-formed UTF-8 sequence at the start of `s`, whose length is
// `length` (as Utf8BadLength measured it).
uint32_t DecodeUtf8(std::string_view s, size_t length) {
    uint32_t cp = ByteAt(s, 0) & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (size_t k = 1; k < length; ++k)
        cp = (cp << 6) | (ByteAt(s, k) & 0x3F);
    return cp;
}

size_t Utf8SequenceLength(unsigned char lead) {
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
}

struct Gb18030Tables {
    bool ok = false;
    std::vector<uint32_t> fromBmp;      // code point -> GB18030 bytes, big-endian; 0 unknown
    std::vector<uint16_t> fromTwoByte;  // TwoByteIndex -> code point; 0 unknown
    std::vector<uint16_t> fromFourByte; // FourByteIndex below kFourByteBmpEnd -> code point
    // The few two-byte codes that stand for a character beyond the BMP (iconv reads FE51 as
    // U+20087, and writes U+20087 as FE51): code point -> the two bytes, big-endian.
    std::vector<std::pair<uint32_t, uint16_t>> twoByteBeyondBmp;
};

// Finds the two-byte codes the BMP run left unknown that iconv reads as characters beyond it.
void AddTwoByteCodesBeyondBmp(Gb18030Tables& tables) {
    Converter decoder("UTF-8", "GB18030");
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            const auto l = static_cast<unsigned char>(lead), t = static_cast<unsigned char>(trail);
            if (!IsTwoByteTrail(t) || tables.fromTwoByte[TwoByteIndex(l, t)] != 0)
                continue;
            const char bytes[] = {static_cast<char>(l), static_cast<char>(t)};
            const std::string utf8 =
                decoder.Run(std::string_view(bytes, 2), kUtf8Replacement, Gb18030BadLength);
            if (utf8.size() == 4 && Utf8BadLength(utf8) == 4)
                tables.twoByteBeyondBmp.emplace_back(DecodeUtf8(utf8, 4),
                                                     static_cast<uint16_t>(lead << 8 | trail));
        }
    }
}

// Encodes every BMP code point in one iconv run and reads the answers back in order; each is
// "?" (no mapping), two bytes or four bytes. Any surprise leaves the tables unused.
Gb18030Tables BuildTables() {
    Gb18030Tables tables;
    std::string utf8;
    std::vector<uint32_t> points;
    for (uint32_t cp = 0x80; cp <= 0xFFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        AppendUtf8(utf8, cp);
        points.push_back(cp);
    }
    Converter encoder("GB18030", "UTF-8");
    const std::string gb = encoder.Run(utf8, kGbReplacement, Utf8BadLength);
    tables.fromBmp.assign(0x10000, 0);
    tables.fromTwoByte.assign(126 * 191, 0);
    tables.fromFourByte.assign(kFourByteBmpEnd, 0);
    size_t at = 0;
    for (const uint32_t cp : points) {
        if (at >= gb.size())
            return {};
        if (gb[at] == '?') {
            ++at;
            continue;
        }
        const std::string_view rest = std::string_view(gb).substr(at);
        if (rest.size() >= 4 && IsLead(ByteAt(rest, 0)) && IsFourByteDigit(ByteAt(rest, 1))) {
            const uint32_t index = FourByteIndex(rest);
            if (index >= kFourByteBmpEnd)
                return {};
            tables.fromFourByte[index] = static_cast<uint16_t>(cp);
            tables.fromBmp[cp] = (uint32_t(ByteAt(rest, 0)) << 24) |
                                 (uint32_t(ByteAt(rest, 1)) << 16) |
                                 (uint32_t(ByteAt(rest, 2)) << 8) | ByteAt(rest, 3);
            at += 4;
        } else if (rest.size() >= 2 && IsLead(ByteAt(rest, 0)) && IsTwoByteTrail(ByteAt(rest, 1))) {
            tables.fromTwoByte[TwoByteIndex(ByteAt(rest, 0), ByteAt(rest, 1))] =
                static_cast<uint16_t>(cp);
            tables.fromBmp[cp] = (uint32_t(ByteAt(rest, 0)) << 8) | ByteAt(rest, 1);
            at += 2;
        } else {
            return {};
        }
    }
    if (at != gb.size())
        return {};
    AddTwoByteCodesBeyondBmp(tables);
    tables.ok = true;
    return tables;
}

const Gb18030Tables& Tables() {
    static const Gb18030Tables tables = BuildTables();
    return tables;
}

// One character (or one undecodable piece) the tables do not know, through iconv alone.
size_t DecodeSlowly(std::string_view s, std::string& out) {
    size_t length = 1;
    if (s.size() >= 4 && IsLead(ByteAt(s, 0)) && IsFourByteDigit(ByteAt(s, 1)) &&
        IsLead(ByteAt(s, 2)) && IsFourByteDigit(ByteAt(s, 3)))
        length = 4;
    else if (s.size() >= 2 && IsLead(ByteAt(s, 0)) && IsTwoByteTrail(ByteAt(s, 1)))
        length = 2;
    if (length == 1) {
        out += kUtf8Replacement;
        return 1;
    }
    const std::string piece =
        GbToUtf8Converter().Run(s.substr(0, length), kUtf8Replacement, Gb18030BadLength);
    if (piece.starts_with(kUtf8Replacement)) {
        // Undecodable: drop what the replacement rules drop, keep the rest (an ASCII trail).
        out += kUtf8Replacement;
        return Gb18030BadLength(s);
    }
    out += piece;
    return length;
}

// Decodes `gb` character by character into `sink`, which takes runs of ASCII, code points and
// (for what only iconv decodes) pieces of UTF-8.
template <typename Sink>
void DecodeInto(std::string_view gb, const Gb18030Tables& tables, Sink& sink) {
    std::string slow;
    size_t i = 0;
    while (i < gb.size()) {
        const unsigned char b = ByteAt(gb, i);
        if (b < 0x80) {
            size_t end = i + 1;
            while (end < gb.size() && ByteAt(gb, end) < 0x80)
                ++end;
            sink.Ascii(gb.substr(i, end - i));
            i = end;
            continue;
        }
        const std::string_view rest = gb.substr(i);
        uint32_t cp = 0;
        size_t length = 0;
        if (rest.size() >= 2 && IsLead(b) && IsTwoByteTrail(ByteAt(rest, 1))) {
            cp = tables.fromTwoByte[TwoByteIndex(b, ByteAt(rest, 1))];
            length = 2;
        } else if (rest.size() >= 4 && IsLead(b) && IsFourByteDigit(ByteAt(rest, 1)) &&
                   IsLead(ByteAt(rest, 2)) && IsFourByteDigit(ByteAt(rest, 3))) {
            const uint32_t index = FourByteIndex(rest);
            if (index < kFourByteBmpEnd)
                cp = tables.fromFourByte[index];
            else if (index >= kSupplementaryBase && index - kSupplementaryBase <= 0xFFFFF)
                cp = 0x10000 + (index - kSupplementaryBase);
            length = 4;
        }
        if (cp != 0) {
            sink.CodePoint(cp);
            i += length;
        } else {
            slow.clear();
            i += DecodeSlowly(rest, slow);
            sink.Utf8(slow);
        }
    }
}

struct Utf8Sink {
    std::string out;
    void Ascii(std::string_view run) { out.append(run); }
    void CodePoint(uint32_t cp) { AppendUtf8(out, cp); }
    void Utf8(std::string_view piece) { out.append(piece); }
};

struct QStringSink {
    QString out;
    void Ascii(std::string_view run) {
        out.append(QLatin1StringView(run.data(), static_cast<qsizetype>(run.size())));
    }
    void CodePoint(uint32_t cp) {
        if (QChar::requiresSurrogates(cp)) {
            out.append(QChar(QChar::highSurrogate(cp)));
            out.append(QChar(QChar::lowSurrogate(cp)));
        } else {
            out.append(QChar(static_cast<char16_t>(cp)));
        }
    }
    void Utf8(std::string_view piece) {
        out.append(QString::fromUtf8(piece.data(), static_cast<qsizetype>(piece.size())));
    }
};

// Hands its UTF-8 on whenever a piece is full.
struct Utf8PieceSink : Utf8Sink {
    static constexpr size_t kPieceBytes = 64 * 1024;
    const std::function<void(std::string_view)>& piece;

    explicit Utf8PieceSink(const std::function<void(std::string_view)>& p) : piece(p) {}
    void Ascii(std::string_view run) {
        while (!run.empty()) {
            const size_t n = std::min(run.size(), kPieceBytes);
            Utf8Sink::Ascii(run.substr(0, n));
            run.remove_prefix(n);
            FlushWhenFull();
        }
    }
    void CodePoint(uint32_t cp) {
        Utf8Sink::CodePoint(cp);
        FlushWhenFull();
    }
    void Utf8(std::string_view p) {
        Utf8Sink::Utf8(p);
        FlushWhenFull();
    }
    void FlushWhenFull() {
        if (out.size() >= kPieceBytes)
            Flush();
    }
    void Flush() {
        if (!out.empty())
            piece(out);
        out.clear();
    }
};

std::string DecodeWithTables(std::string_view gb, const Gb18030Tables& tables) {
    Utf8Sink sink;
    sink.out.reserve(gb.size() + gb.size() / 2);
    DecodeInto(gb, tables, sink);
    return std::move(sink.out);
}

void AppendBeyondBmp(Text& out, uint32_t cp, const Gb18030Tables& tables) {
    for (const auto& [point, bytes] : tables.twoByteBeyondBmp) {
        if (point == cp) {
            out += static_cast<char>(bytes >> 8);
            out += static_cast<char>(bytes & 0xFF);
            return;
        }
    }
    AppendFourByte(out, kSupplementaryBase + (cp - 0x10000));
}

Text EncodeWithTables(std::string_view utf8, const Gb18030Tables& tables) {
    Text out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        const unsigned char b = ByteAt(utf8, i);
        if (b < 0x80) {
            size_t end = i + 1;
            while (end < utf8.size() && ByteAt(utf8, end) < 0x80)
                ++end;
            out.append(utf8.substr(i, end - i));
            i = end;
            continue;
        }
        const std::string_view rest = utf8.substr(i);
        const size_t length = Utf8BadLength(rest);
        if (b < 0xC2 || length != Utf8SequenceLength(b)) {
            out += kGbReplacement; // not a whole, well-formed sequence
            i += length;
            continue;
        }
        const uint32_t cp = DecodeUtf8(rest, length);
        if (cp >= 0x10000) {
            AppendBeyondBmp(out, cp, tables);
        } else if (const uint32_t g = tables.fromBmp[cp]; g == 0) {
            out += kGbReplacement;
        } else if (g > 0xFFFF) {
            const char bytes[4] = {char(g >> 24), char(g >> 16), char(g >> 8), char(g)};
            out.append(bytes, 4);
        } else {
            out += char(g >> 8);
            out += char(g);
        }
        i += length;
    }
    return out;
}

} // namespace

std::string Gb18030ToUtf8(std::string_view gb) {
    const Gb18030Tables& tables = Tables();
    if (tables.ok)
        return DecodeWithTables(gb, tables);
    return GbToUtf8Converter().Run(gb, kUtf8Replacement, Gb18030BadLength);
}

void Gb18030ToUtf8InPieces(std::string_view gb,
                           const std::function<void(std::string_view utf8)>& piece) {
    const Gb18030Tables& tables = Tables();
    if (!tables.ok) {
        piece(Gb18030ToUtf8(gb));
        return;
    }
    Utf8PieceSink sink(piece);
    DecodeInto(gb, tables, sink);
    sink.Flush();
}

Text Utf8ToGb18030(std::string_view utf8) {
    const Gb18030Tables& tables = Tables();
    if (tables.ok)
        return EncodeWithTables(utf8, tables);
    return Utf8ToGbConverter().Run(utf8, kGbReplacement, Utf8BadLength);
}

// Straight from the code page to UTF-16: a chapter may run to megabytes, and its UTF-8 would
// otherwise stand beside both the text and the result.
QString TextToQString(const Text& t) {
    const Gb18030Tables& tables = Tables();
    if (!tables.ok) {
        const std::string utf8 = Gb18030ToUtf8(t);
        return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    }
    QStringSink sink;
    sink.out.reserve(static_cast<qsizetype>(t.size())); // a byte never gives more than one QChar
    DecodeInto(t, tables, sink);
    return std::move(sink.out);
}

Text QStringToText(const QString& s) {
    const QByteArray utf8 = s.toUtf8();
    return Utf8ToGb18030(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

bool ConvertToGb18030(std::string_view bytes, const std::string& charset, Text& out,
                      std::size_t capBytes) {
    const std::string name = IconvCharsetName(charset);
    if (name.empty())
        return false;
    Converter toUtf8("UTF-8", name.c_str());
    if (!toUtf8.Ok())
        return false;
    const BadLength badLength = name == "GB18030"                     ? Gb18030BadLength
                                : (name == "UTF-8" || name == "UTF8") ? Utf8BadLength
                                                                      : OneByte;
    // Piece by piece, so that neither the UTF-8 between the two steps nor a text that grows four
    // times over its bytes (Latin-1 letters are four bytes in the code page) ever exists whole.
    constexpr size_t kPieceBytes = 64 * 1024;
    out.clear();
    // Room for the whole result at once (four bytes at most per input byte, and one piece past
    // the cap), so that no growing copy of it ever stands beside the old one.
    out.reserve(std::min(bytes.size(), capBytes / 4) * 4 + 4 * kPieceBytes);
    std::string utf8;
    size_t at = 0;
    while (at < bytes.size() && out.size() < capBytes) {
        const std::string_view piece = bytes.substr(at, kPieceBytes);
        utf8.clear();
        size_t used = toUtf8.Feed(piece, at + piece.size() == bytes.size(), kUtf8Replacement,
                                  badLength, utf8);
        if (used == 0) // a piece that is one unfinished sequence: the rest goes as the end
            used = toUtf8.Feed(bytes.substr(at), true, kUtf8Replacement, badLength, utf8);
        at += used;
        out += Utf8ToGb18030(utf8);
    }
    if (at >= bytes.size()) {
        utf8.clear();
        toUtf8.Flush(utf8);
        out += Utf8ToGb18030(utf8);
    }
    if (out.size() > capBytes)
        out.resize(capBytes);
    return true;
}

} // namespace veltrane
