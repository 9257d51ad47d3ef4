// The code-page conversions: whatever comes in, UTF-8 out is well formed; valid text makes the
// round trip unchanged; a declared charset converted piece by piece with a cap gives exactly the
// start of the whole conversion.
#include "text/codepage.h"
#include "fuzz_input.h"

#include <QString>
#include <iconv.h>

namespace veltrane {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool IsUtf8(std::string_view s) {
    const QString decoded = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    const QByteArray back = decoded.toUtf8();
    return std::string_view(back.constData(), static_cast<size_t>(back.size())) == s;
}

// What iconv itself writes for well-formed UTF-8.
std::string IconvToGb(const std::string& utf8) {
    iconv_t cd = iconv_open("GB18030", "UTF-8");
    std::string out(utf8.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    char* to = out.data();
    size_t inLeft = utf8.size(), outLeft = out.size();
    const bool ok = iconv(cd, &in, &inLeft, &to, &outLeft) != static_cast<size_t>(-1);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return ok ? out : std::string();
}

// Valid text makes the round trip unchanged, except where it holds the four-byte form of a
// character that iconv writes in two bytes (U+20087 is FE51): then the bytes come back as iconv
// writes them, the characters unchanged.
void CheckGb(const Text& gb) {
    const std::string utf8 = Gb18030ToUtf8(gb);
    FUZZ_CHECK(IsUtf8(utf8));
    if (utf8.find(kReplacement) == std::string::npos) {
        const Text back = Utf8ToGb18030(utf8);
        FUZZ_CHECK(Gb18030ToUtf8(back) == utf8);
        FUZZ_CHECK(back == gb || back == IconvToGb(utf8));
    }
    FUZZ_CHECK(TextToQString(gb).toUtf8().toStdString() == utf8);
}

void CheckUtf8(const std::string& utf8) {
    const Text gb = Utf8ToGb18030(utf8);
    if (IsUtf8(utf8)) {
        FUZZ_CHECK(Gb18030ToUtf8(gb) == utf8);
        FUZZ_CHECK(QStringToText(QString::fromUtf8(utf8.data(), qsizetype(utf8.size()))) == gb);
    }
}

// Long enough for several 64 KiB pieces, so that characters straddle the piece boundaries.
std::string Repeated(const std::string& bytes) {
    std::string out;
    if (bytes.empty())
        return out;
    while (out.size() < 150 * 1024)
        out += bytes;
    return out;
}

void CheckDeclared(const std::string& bytes, const std::string& charset, size_t cap) {
    Text whole;
    if (!ConvertToGb18030(bytes, charset, whole))
        return;
    Text capped;
    FUZZ_CHECK(ConvertToGb18030(bytes, charset, capped, cap));
    FUZZ_CHECK(capped == whole.substr(0, cap));
    if (charset == "utf-8" && IsUtf8(bytes))
        FUZZ_CHECK(whole == Utf8ToGb18030(bytes));
    if (charset == "gb18030" && Gb18030ToUtf8(bytes).find(kReplacement) == std::string::npos)
        FUZZ_CHECK(whole == bytes);
}

} // namespace
} // namespace veltrane

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace veltrane;
    static const char* const kCharsets[] = {"utf-8",     "gb18030", "big5",   "iso-8859-1",
                                            "utf-16le",  "utf-16",  "euc-jp", "iso-2022-jp",
                                            "shift_jis", "utf-7",   "koi8-r", "utf-32"};
    const auto parts = fuzz::Parts(data, size, 3);
    const std::string& bytes = parts[0];
    CheckGb(bytes);
    CheckUtf8(bytes);
    const auto choice = static_cast<size_t>(static_cast<unsigned>(fuzz::Number(parts[1])));
    const std::string charset = kCharsets[choice % std::size(kCharsets)];
    const auto cap = static_cast<size_t>(static_cast<unsigned>(fuzz::Number(parts[2]))) % 300000;
    CheckDeclared(bytes, charset, cap);
    if (parts[1].size() == 1) // the long form costs time: only for some inputs
        CheckDeclared(Repeated(bytes), charset, cap);
    return 0;
}
