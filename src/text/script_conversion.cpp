/*
 * Wraps one OpenCC converter chosen by the conversion direction. The constructor opens it from the
 * library's default configuration and the destructor closes it; when opening fails, opencc_ stays
 * null and both conversion calls return their input unchanged. Convert decodes GB18030 to UTF-8,
 * checks that the bytes survive a round trip, and then passes the UTF-8 to ConvertUtf8.
 * ConvertUtf8 cuts the text at NUL bytes and converts each run on its own.
 */
#include "text/script_conversion.h"

#include "text/codepage.h"

#include <opencc/opencc.h>

#include <cstdlib>

namespace veltrane {
namespace {

const char* ConfigOf(ScriptConversion conversion) {
    switch (conversion) {
    case ScriptConversion::ToSimplified:
        return OPENCC_DEFAULT_CONFIG_TRAD_TO_SIMP;
    case ScriptConversion::ToTraditional:
        return OPENCC_DEFAULT_CONFIG_SIMP_TO_TRAD;
    // None has no configuration, so the constructor opens no OpenCC instance and Ready stays true.
    case ScriptConversion::None:
        break;
    }
    return nullptr;
}

// One run without NUL bytes: OpenCC reads its input as a C string.
std::string ConvertRun(opencc_t opencc, std::string_view run) {
    if (run.empty())
        return {};
    char* converted = opencc_convert_utf8(opencc, run.data(), run.size());
    // A run that OpenCC fails to convert is kept as it came rather than dropped.
    if (!converted)
        return std::string(run);
    std::string out(converted);
    opencc_convert_utf8_free(converted);
    return out;
}

} // namespace

ScriptConverter::ScriptConverter(ScriptConversion conversion) : conversion_(conversion) {
    if (const char* config = ConfigOf(conversion)) {
        const opencc_t opencc = opencc_open(config);
        // opencc_open reports failure with (opencc_t)-1, not null, so only a real handle is stored
        // and Ready turns false.
        if (opencc != reinterpret_cast<opencc_t>(-1))
            opencc_ = opencc;
    }
}

ScriptConverter::~ScriptConverter() {
    if (opencc_)
        opencc_close(static_cast<opencc_t>(opencc_));
}

bool ScriptConverter::Ready() const {
    return conversion_ == ScriptConversion::None || opencc_ != nullptr;
}

std::string ScriptConverter::ConvertUtf8(std::string_view utf8) const {
    if (!opencc_)
        return std::string(utf8);
    const auto opencc = static_cast<opencc_t>(opencc_);
    std::string out;
    out.reserve(utf8.size());
    // The `<=` lets an empty text, or one ending in NUL, finish with an empty run; e.g. "a\0b"
    // converts "a", appends the NUL, then converts "b" and stops.
    for (std::size_t start = 0; start <= utf8.size();) {
        const std::size_t nul = utf8.find('\0', start);
        const std::size_t end = nul == std::string_view::npos ? utf8.size() : nul;
        out += ConvertRun(opencc, utf8.substr(start, end - start));
        if (nul == std::string_view::npos)
            break;
        out += '\0';
        start = nul + 1;
    }
    return out;
}

Text ScriptConverter::Convert(const Text& text) const {
    if (!opencc_ || text.empty())
        return text;
    const std::string utf8 = Gb18030ToUtf8(text);
    // Bytes that are not GB18030 would not come back as they were.
    if (Utf8ToGb18030(utf8) != text)
        return text;
    return Utf8ToGb18030(ConvertUtf8(utf8));
}

} // namespace veltrane
