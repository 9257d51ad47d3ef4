// The header-text builder: whatever the address, its bytes never make or break a header line; the
// default lines come once each, in order, after the caller's own.
#include "fuzz_input.h"
#include "web/http_request_text.h"
#include "web/wire_url.h"

#include <algorithm>

namespace veltrane {
namespace {

bool IsControl(char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
}

size_t CountStarting(const std::vector<std::string>& lines, const std::string& prefix) {
    return static_cast<size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const auto& line) { return line.starts_with(prefix); }));
}

void Check(const Text& url, const Text& extra, const Text& method, const Text& body) {
    const Text verb = HttpVerb(method);
    FUZZ_CHECK(verb == "GET" || (verb == method && TextUpper(method) == "POST"));

    const Text text = HttpHeaderText(url, extra, verb, body);
    FUZZ_CHECK(text.starts_with(extra));
    const std::vector<std::string> lines = HttpHeaderLines(text);
    const std::vector<std::string> callers = HttpHeaderLines(extra);
    for (const std::string& line : lines) {
        FUZZ_CHECK(!line.empty());
        FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
    }
    // The address adds exactly one line, whatever bytes it holds, and the rest is the caller's.
    const bool extraIsClean = std::none_of(
        extra.begin(), extra.end(), [](char c) { return IsControl(c) && c != '\r' && c != '\n'; });
    if (extraIsClean)
        for (const std::string& line : lines)
            FUZZ_CHECK(std::none_of(line.begin(), line.end(), IsControl));
    if (TextFind(extra, "Referer: ", 1, true) == -1)
        FUZZ_CHECK(text.find("Referer: " + EscapeForRequestLine(url) + "\r\n") != Text::npos);
    // Unless the caller's last line is unended (the first default line then runs on in it), the
    // defaults are lines of their own.
    if (extra.empty() || extra.ends_with('\r') || extra.ends_with('\n')) {
        if (TextFind(extra, "Referer: ", 1, true) == -1)
            FUZZ_CHECK(CountStarting(lines, "Referer: ") ==
                       CountStarting(callers, "Referer: ") + 1);
        size_t defaults = 0;
        for (const char* name : {"Accept: ", "Referer: ", "Accept-Language: "})
            defaults += TextFind(extra, name, 1, true) == -1 ? 1 : 0;
        const size_t form = verb != "GET" && !body.empty() ? 2 : 0;
        FUZZ_CHECK(lines.size() == callers.size() + defaults + form);
        FUZZ_CHECK(std::equal(callers.begin(), callers.end(), lines.begin()));
    }
    if (verb != "GET" && !body.empty())
        FUZZ_CHECK(lines.back() == "Content-Length: " + NumberToText(TextLength(body)));
}

} // namespace
} // namespace veltrane

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace veltrane;
    const auto parts = fuzz::Parts(data, size, 4);
    Check(parts[0], parts[1], parts[2], parts[3]);
    return 0;
}
