// Charset detection and the page brought into the code page: the declared name is a plain lower
// case name that stands in the header or the page's head; the page is never longer than the cap,
// and a page in the code page itself is taken byte for byte.
#include "fuzz_input.h"
#include "web/page_charset.h"

#include <algorithm>
#include <cctype>

namespace veltrane {
namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

void CheckDeclared(const std::string& contentType, const std::string& body) {
    const std::string charset = DeclaredCharset(contentType, body);
    if (charset.empty())
        return;
    FUZZ_CHECK(charset == Lower(charset));
    for (const char c : charset)
        FUZZ_CHECK(std::isalnum(static_cast<unsigned char>(c)) ||
                   std::string_view("-_.:+").find(c) != std::string_view::npos);
    const bool inHeader = Lower(contentType).find(charset) != std::string::npos;
    const bool inHead = Lower(std::string_view(body).substr(0, kCharsetSniffBytes)).find(charset) !=
                        std::string::npos;
    FUZZ_CHECK(inHeader || inHead);
}

void CheckPage(const std::string& contentType, const std::string& body, size_t cap) {
    const std::string page = BodyInCodePage(body, contentType, cap);
    FUZZ_CHECK(page.size() <= cap);
    const std::string charset = DeclaredCharset(contentType, body);
    if (charset.empty() || IsCodePageCharset(charset))
        FUZZ_CHECK(page == body.substr(0, cap));
    FUZZ_CHECK(IsCodePageCharset(Lower(charset)) == IsCodePageCharset(charset));
}

} // namespace
} // namespace veltrane

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace veltrane;
    const auto parts = fuzz::Parts(data, size, 3);
    const auto cap = static_cast<size_t>(static_cast<unsigned>(fuzz::Number(parts[2]))) % 100000;
    CheckDeclared(parts[0], parts[1]);
    CheckPage(parts[0], parts[1], cap);
    return 0;
}
