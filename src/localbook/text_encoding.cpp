#include "localbook/text_encoding.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <iconv.h>

namespace veltrane::localbook {
namespace {

unsigned At(std::string_view s, std::size_t i) {
    return static_cast<unsigned char>(s[i]);
}

// Length of the well-formed UTF-8 sequence at `i`, 0 when there is none.
std::size_t Utf8SequenceAt(std::string_view s, std::size_t i) {
    const unsigned b = At(s, i);
    if (b < 0x80)
        return 1;
    std::size_t n = 0;
    unsigned low = 0x80, high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF)
        n = 2;
    else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        low = b == 0xE0 ? 0xA0 : 0x80;
        high = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        low = b == 0xF0 ? 0x90 : 0x80;
        high = b == 0xF4 ? 0x8F : 0xBF;
    } else
        return 0;
    if (i + n > s.size())
        return 0;
    const unsigned second = At(s, i + 1);
    if (second < low || second > high)
        return 0;
    for (std::size_t k = 2; k < n; ++k)
        if ((At(s, i + k) & 0xC0) != 0x80)
            return 0;
    return n;
}

std::size_t Gb18030SequenceAt(std::string_view s, std::size_t i) {
    const unsigned b = At(s, i);
    if (b < 0x80)
        return 1;
    if (b == 0x80 || b == 0xFF || i + 1 >= s.size())
        return 0;
    const unsigned second = At(s, i + 1);
    if ((second >= 0x40 && second <= 0x7E) || (second >= 0x80 && second <= 0xFE))
        return 2;
    if (second >= 0x30 && second <= 0x39 && i + 3 < s.size()) {
        const unsigned third = At(s, i + 2), fourth = At(s, i + 3);
        if (third >= 0x81 && third <= 0xFE && fourth >= 0x30 && fourth <= 0x39)
            return 4;
    }
    return 0;
}

std::size_t Big5SequenceAt(std::string_view s, std::size_t i) {
    const unsigned b = At(s, i);
    if (b < 0x80)
        return 1;
    if (b < 0x81 || b > 0xFE || i + 1 >= s.size())
        return 0;
    const unsigned second = At(s, i + 1);
    return (second >= 0x40 && second <= 0x7E) || (second >= 0xA1 && second <= 0xFE) ? 2 : 0;
}

// Counting stops once it passes `enough`: detection only compares counts, and a GB18030 file
// read as UTF-8 would otherwise be walked byte by byte to its end.
template <typename Sequence>
std::size_t InvalidBytes(std::string_view s, Sequence sequence,
                         std::size_t enough = static_cast<std::size_t>(-1)) {
    std::size_t bad = 0;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = sequence(s, i);
        if (n == 0) {
            if (++bad > enough)
                break;
            ++i;
        } else {
            i += n;
        }
    }
    return bad;
}

bool AllAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return (c & 0x80) == 0; });
}

// Whether a UTF-16 code unit is one that Chinese or Latin text is made of: CJK ideographs, CJK
// and full-width punctuation, printable ASCII and line ends. Real UTF-16 text is nearly all such
// units; GB18030, Big5 or UTF-8 bytes taken two at a time land on them about a third of the time.
bool PlausibleUnit(unsigned unit) {
    return (unit >= 0x20 && unit < 0x7F) || unit == '\n' || unit == '\r' || unit == '\t' ||
           (unit >= 0x3000 && unit <= 0x30FF) || (unit >= 0x3400 && unit <= 0x9FFF) ||
           (unit >= 0xFF00 && unit <= 0xFFEF) || (unit >= 0x2000 && unit <= 0x206F) ||
           (unit >= 0xD800 && unit <= 0xDFFF);
}

double PlausibleShare(std::string_view s, bool littleEndian) {
    const std::size_t units = std::min<std::size_t>(s.size(), 1 << 17) / 2;
    std::size_t plausible = 0;
    for (std::size_t k = 0; k < units; ++k) {
        const unsigned a = At(s, 2 * k), b = At(s, 2 * k + 1);
        plausible += PlausibleUnit(littleEndian ? a | (b << 8) : (a << 8) | b);
    }
    return units == 0 ? 0 : static_cast<double>(plausible) / static_cast<double>(units);
}

std::optional<DetectedEncoding> Utf16WithoutBom(std::string_view s) {
    if (s.size() < 4 || s.size() % 2 != 0)
        return std::nullopt;
    const double little = PlausibleShare(s, true);
    const double big = PlausibleShare(s, false);
    const double best = std::max(little, big);
    if (best < 0.9)
        return std::nullopt;
    return DetectedEncoding{little >= big ? "UTF-16LE" : "UTF-16BE", best, 0};
}

// Lines holding more than ASCII, and of them those that are well-formed UTF-8. A line of Chinese
// in GB18030 or Big5 is almost never well-formed UTF-8 by chance, so when both kinds occur the
// file mixes encodings.
struct LineKinds {
    std::size_t nonAscii = 0;
    std::size_t utf8 = 0;
};

LineKinds CountLineKinds(std::string_view s) {
    LineKinds kinds;
    for (std::size_t start = 0; start < s.size();) {
        std::size_t end = s.find('\n', start);
        if (end == std::string_view::npos)
            end = s.size();
        const std::string_view line = s.substr(start, end - start);
        if (!AllAscii(line)) {
            ++kinds.nonAscii;
            kinds.utf8 += InvalidBytes(line, Utf8SequenceAt, 0) == 0;
        }
        start = end + 1;
    }
    return kinds;
}

// Share of the characters of a reading that are among the commonest of its script. A real text
// in the right encoding scores a few percent and more; the wrong reading of the same bytes gives
// rare characters and scores near nothing.
double CommonShare(const std::string& utf8, std::string_view common) {
    std::size_t chars = 0, hits = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t n = std::max<std::size_t>(Utf8SequenceAt(utf8, i), 1);
        if (n == 3) {
            ++chars;
            if (common.find(std::string_view(utf8).substr(i, 3)) != std::string_view::npos)
                ++hits;
        }
        i += n;
    }
    return chars == 0 ? 0 : static_cast<double>(hits) / static_cast<double>(chars);
}

constexpr std::string_view kCommonSimplified =
    "的一是不了在人有我他这个们中来上大为和国地到以说时要就出也得里后自之去家可下而过天没她你那看"
    "着道还么心好起只么";
constexpr std::string_view kCommonTraditional =
    "的一是不了在人有我他這個們中來上大為和國地到以說時要就出也得裡後自之去家可下而過天沒她你那看"
    "著道還麼心好起只麼";

double Clamp(double x) {
    return std::clamp(x, 0.0, 1.0);
}

// `bad` receives the broken bytes of the reading chosen.
DetectedEncoding ChineseDoubleByte(std::string_view s, std::size_t& bad) {
    // A sample is enough to tell the two apart; validity is judged on the whole file.
    const std::string_view sample = s.substr(0, 256 * 1024);
    const std::size_t badGb = InvalidGb18030Bytes(s);
    const std::size_t badBig5 = InvalidBytes(s, Big5SequenceAt, badGb);
    const double gbShare = CommonShare(DecodeToUtf8(sample, "GB18030"), kCommonSimplified);
    const double big5Share = CommonShare(DecodeToUtf8(sample, "BIG5"), kCommonTraditional);
    const double size = static_cast<double>(std::max<std::size_t>(s.size(), 1));
    const bool big5 = badBig5 < badGb || (badBig5 == badGb && big5Share > gbShare);
    bad = big5 ? badBig5 : badGb;
    const double share = big5 ? big5Share : gbShare;
    const double other = big5 ? gbShare : big5Share;
    // Sure when the bytes are all well formed and the reading is plainly better than the other.
    double confidence = 0.6 + std::min(0.39, (share - other) * 4);
    confidence -= 10 * static_cast<double>(bad) / size;
    return {big5 ? "BIG5" : "GB18030", Clamp(std::max(confidence, bad == 0 ? 0.5 : 0.05)), 0};
}

class Iconv {
public:
    explicit Iconv(const char* from) : cd_(iconv_open("UTF-8", from)) {}
    ~Iconv() {
        if (Ok())
            iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    [[nodiscard]] bool Ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Whatever does not decode becomes U+FFFD, `step` bytes at a time. The output is written in
    // place: UTF-8 takes at most twice the bytes of any of these encodings (three for UTF-16's
    // two, four for GB18030's four), plus room for replacements, grown when it runs out.
    std::string Run(std::string_view in, std::size_t step, std::size_t& invalid) {
        std::string out;
        out.resize(in.size() * 2 + 16);
        char* src = const_cast<char*>(in.data());
        std::size_t left = in.size();
        std::size_t used = 0;
        while (left > 0) {
            char* dst = out.data() + used;
            std::size_t room = out.size() - used;
            const std::size_t rc = iconv(cd_, &src, &left, &dst, &room);
            const int error = errno;
            used = static_cast<std::size_t>(dst - out.data());
            if (rc != static_cast<std::size_t>(-1))
                break;
            if (error == E2BIG || room < 3) {
                out.resize(out.size() + out.size() / 2 + 16);
                continue;
            }
            const std::size_t skip = std::min(step, left);
            out.replace(used, 3, "\xEF\xBF\xBD");
            used += 3;
            ++invalid;
            src += skip;
            left -= skip;
        }
        out.resize(used);
        return out;
    }

private:
    iconv_t cd_;
};

std::string Utf8Repaired(std::string_view s, std::size_t& invalid) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = Utf8SequenceAt(s, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++invalid;
            ++i;
        } else {
            out.append(s.substr(i, n));
            i += n;
        }
    }
    return out;
}

} // namespace

std::size_t InvalidUtf8Bytes(std::string_view bytes) {
    return InvalidBytes(bytes, Utf8SequenceAt);
}

std::size_t InvalidGb18030Bytes(std::string_view bytes) {
    return InvalidBytes(bytes, Gb18030SequenceAt);
}

std::size_t InvalidBig5Bytes(std::string_view bytes) {
    return InvalidBytes(bytes, Big5SequenceAt);
}

DetectedEncoding DetectEncoding(std::string_view s) {
    if (s.starts_with("\xEF\xBB\xBF"))
        return {"UTF-8", 1.0, 3};
    if (s.starts_with("\xFF\xFE"))
        return {"UTF-16LE", 1.0, 2};
    if (s.starts_with("\xFE\xFF"))
        return {"UTF-16BE", 1.0, 2};
    if (s.starts_with("\x84\x31\x95\x33"))
        return {"GB18030", 1.0, 4};
    if (AllAscii(s))
        return {"UTF-8", 1.0, 0};
    if (const std::optional<DetectedEncoding> utf16 = Utf16WithoutBom(s))
        return *utf16;
    if (InvalidBytes(s, Utf8SequenceAt, 0) == 0)
        return {"UTF-8", 0.99, 0};
    std::size_t badChinese = 0;
    DetectedEncoding chinese = ChineseDoubleByte(s, badChinese);
    // Mostly UTF-8 with a stray piece of something else: UTF-8 keeps more of the file whole.
    const std::size_t badUtf8 = InvalidBytes(s, Utf8SequenceAt, badChinese);
    if (badUtf8 < badChinese) {
        const double size = static_cast<double>(s.size());
        return {"UTF-8", Clamp(0.9 - 10 * static_cast<double>(badUtf8) / size), 0};
    }
    // Lines of UTF-8 among them: the double-byte reading wins as the reading of most lines,
    // and is only as sure as the share of lines it reads.
    const LineKinds kinds = CountLineKinds(s);
    if (kinds.utf8 > 0 && kinds.nonAscii > 0)
        chinese.confidence *=
            static_cast<double>(kinds.nonAscii - kinds.utf8) / static_cast<double>(kinds.nonAscii);
    return chinese;
}

std::optional<std::string> NormalizedEncodingName(std::string_view name) {
    std::string lower;
    for (char c : name)
        if (c != '-' && c != '_')
            lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower == "utf8")
        return "UTF-8";
    if (lower == "utf16le")
        return "UTF-16LE";
    if (lower == "utf16be")
        return "UTF-16BE";
    if (lower == "gb18030" || lower == "gbk" || lower == "gb2312" || lower == "cp936")
        return "GB18030";
    if (lower == "big5" || lower == "cp950")
        return "BIG5";
    return std::nullopt;
}

std::string DecodeToUtf8(std::string_view bytes, const std::string& encoding, std::size_t skip,
                         std::size_t* invalid) {
    std::size_t bad = 0;
    const std::string_view text = bytes.substr(std::min(skip, bytes.size()));
    std::string out;
    if (encoding == "UTF-8") {
        out = Utf8Repaired(text, bad);
    } else {
        Iconv converter(encoding.c_str());
        if (converter.Ok())
            out = converter.Run(text, encoding.starts_with("UTF-16") ? 2 : 1, bad);
        else
            out = Utf8Repaired(text, bad);
    }
    if (invalid)
        *invalid = bad;
    return out;
}

} // namespace veltrane::localbook
