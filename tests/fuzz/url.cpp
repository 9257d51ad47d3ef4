// Address splitting and the URL handed to libcurl: every address gives some host, port and path,
// and what goes on the wire carries no byte that could break a request line.
#include "web/url.h"
#include "fuzz_input.h"
#include "text/text.h"
#include "web/wire_url.h"

namespace veltrane {
namespace {

bool Unsafe(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte >= 0x7f;
}

// What a request line or Host line could be broken by: controls, blanks and DEL. Bytes of 0x80
// and above may stand in the host, which goes to libcurl in UTF-8 to be looked up.
bool Breaks(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7f;
}

// The part of a URL after its host and port: the path and query.
std::string_view PathOf(std::string_view url) {
    const std::size_t host = url.find("://");
    const std::size_t slash = url.find('/', host == std::string_view::npos ? 0 : host + 3);
    return slash == std::string_view::npos ? std::string_view() : url.substr(slash);
}

void CheckSplit(const Text& url) {
    const Text host = UrlHost(url), path = UrlPath(url);
    FUZZ_CHECK(host == TextLower(host));
    FUZZ_CHECK(host.find(':') == Text::npos && host.find('/') == Text::npos);
    FUZZ_CHECK(host.size() <= url.size());
    FUZZ_CHECK(!path.empty() && path[0] == '/');
    FUZZ_CHECK(path == "/" || (path.size() <= url.size() && url.ends_with(path)));
    if (TextFind(url, ":") == -1)
        FUZZ_CHECK(UrlPort(url) == (UrlIsHttps(url) ? 443 : 80));
    FUZZ_CHECK(UrlIsHttps(url) == (TextLower(TextLeft(url, 8)) == "https://"));
}

void CheckWire(const Text& url, const Text& location) {
    const std::optional<std::string> wire = WireUrl(url);
    if (!wire)
        return;
    FUZZ_CHECK(wire->starts_with("http://") || wire->starts_with("https://"));
    for (const char c : *wire)
        FUZZ_CHECK(!Breaks(c));
    for (const char c : PathOf(*wire))
        FUZZ_CHECK(!Unsafe(c));
    FUZZ_CHECK(wire->find('#') == std::string::npos);
    if (const std::optional<std::string> next = RedirectTarget(*wire, location)) {
        FUZZ_CHECK(next->starts_with("http://") || next->starts_with("https://"));
        for (const char c : *next)
            FUZZ_CHECK(!Breaks(c));
        for (const char c : PathOf(*next))
            FUZZ_CHECK(!Unsafe(c));
    }
    const std::string escaped = EscapeForRequestLine(url);
    for (const char c : escaped)
        FUZZ_CHECK(!Unsafe(c));
    FUZZ_CHECK(escaped.size() >= url.size());
}

} // namespace
} // namespace veltrane

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace veltrane;
    const auto parts = fuzz::Parts(data, size, 2);
    CheckSplit(parts[0]);
    CheckWire(parts[0], parts[1]);
    return 0;
}
