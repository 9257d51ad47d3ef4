/*
 * Finds the character set a page declares, first from the Content-Type header and only then from a
 * <meta> tag near the start of the body, always in lower case. BodyInCodePage uses that name, or
 * the caller's fallback when none is declared, to decide whether the bytes need converting; it
 * then cuts the result to the cap.
 */
#include "page_charset.h"

#include "text/codepage.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace veltrane {
namespace {

std::string AsciiLower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool IsCharsetNameByte(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' ||
           c == ':' || c == '+';
}

// The value after "charset", an optional blank, "=" and an optional quote, in `lowered`.
std::string CharsetParameter(std::string_view lowered) {
    // Tries each "charset" in turn; one not followed by "=" (a word like "charsets") is skipped.
    // For `text/html; charset="utf-8"` this steps over the "=" and the quote and reads utf-8,
    // stopping at the closing quote.
    for (std::size_t at = lowered.find("charset"); at != std::string_view::npos;
         at = lowered.find("charset", at + 1)) {
        std::size_t i = at + 7;
        while (i < lowered.size() && (lowered[i] == ' ' || lowered[i] == '\t'))
            ++i;
        if (i >= lowered.size() || lowered[i] != '=')
            continue;
        ++i;
        while (i < lowered.size() &&
               (lowered[i] == ' ' || lowered[i] == '\t' || lowered[i] == '"' || lowered[i] == '\''))
            ++i;
        std::size_t end = i;
        while (end < lowered.size() && IsCharsetNameByte(lowered[end]))
            ++end;
        // An empty name, as in "charset=;", is not a match, so the search goes on.
        if (end > i)
            return std::string(lowered.substr(i, end - i));
    }
    return {};
}

} // namespace

std::string MetaCharset(std::string_view body) {
    // Lowering the head lets "<META" and "Charset=" match; a tag cut off at kCharsetSniffBytes is
    // scanned up to that cut.
    const std::string head = AsciiLower(body.substr(0, kCharsetSniffBytes));
    for (std::size_t at = head.find("<meta"); at != std::string::npos;
         at = head.find("<meta", at + 5)) {
        const std::size_t end = head.find('>', at);
        // With no closing '>', the tag runs to the end of the head.
        const std::string_view tag = std::string_view(head).substr(
            at, end == std::string::npos ? std::string::npos : end - at);
        if (std::string charset = CharsetParameter(tag); !charset.empty())
            return charset;
    }
    return {};
}

std::string HeaderCharset(std::string_view contentType) {
    return CharsetParameter(AsciiLower(contentType));
}

std::string DeclaredCharset(std::string_view contentType, std::string_view body) {
    if (std::string charset = HeaderCharset(contentType); !charset.empty())
        return charset;
    return MetaCharset(body);
}

bool IsCodePageCharset(std::string_view charset) {
    static constexpr std::array<std::string_view, 10> kNames = {
        "gbk",   "gb2312", "gb18030",     "x-gbk", "cp936",
        "ms936", "euc-cn", "windows-936", "csgbk", "csgb2312"};
    const std::string lowered = AsciiLower(charset);
    return std::find(kNames.begin(), kNames.end(), lowered) != kNames.end();
}

std::string BodyInCodePage(std::string body, std::string_view contentType, std::size_t capBytes,
                           std::string_view undeclaredCharset) {
    std::string charset = DeclaredCharset(contentType, body);
    if (charset.empty())
        charset = undeclaredCharset;
    if (!charset.empty() && !IsCodePageCharset(charset)) {
        Text converted;
        // If the conversion fails, the body keeps its original bytes.
        if (ConvertToGb18030(body, charset, converted, capBytes))
            body = std::move(converted);
    }
    // The cap also applies to bodies that were never converted.
    if (body.size() > capBytes)
        body.resize(capBytes);
    return body;
}

} // namespace veltrane
