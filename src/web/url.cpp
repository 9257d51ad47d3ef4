#include "url.h"

#include <climits>

namespace veltrane {
namespace {

const Text kHttp = "http://";
const Text kHttps = "https://";
const Text kSlash = "/";
const Text kColon = ":";

bool HasScheme(const Text& url, const Text& scheme) {
    return TextLower(TextLeft(url, TextLength(scheme))) == scheme;
}

// The stretch that names the server and, optionally, its port ("site:81"): after the scheme up
// to the first slash that follows it, or, without a scheme, everything before the first slash.
Text HostPart(const Text& url) {
    for (const Text* scheme : {&kHttps, &kHttp}) {
        if (!HasScheme(url, *scheme))
            continue;
        const int afterScheme = TextLength(*scheme) + 1;
        const int s = TextFind(url, kSlash, afterScheme);
        if (s <= 0)
            return TextDeleteSpan(url, 1, TextLength(*scheme));
        return TextMid(url, afterScheme, s - afterScheme);
    }
    const int s = TextFind(url, kSlash, 1);
    if (s <= 0)
        return url;
    return TextLeft(url, s - 1);
}

// Truncation toward zero that stays defined for numbers beyond the int range: they saturate,
// so a port that no server can have stays one.
int TruncateToInt(double x) {
    if (x >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (x <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(x);
}

} // namespace

bool UrlIsHttps(const Text& url) {
    return HasScheme(url, kHttps);
}

Text UrlHost(const Text& url) {
    Text host = HostPart(url);
    const int q = TextFind(host, kColon, 1);
    if (q > 0)
        host = TextLeft(host, q - 1);
    return TextLower(host);
}

int UrlPort(const Text& url) {
    const Text host = HostPart(url);
    const int q = TextFind(host, kColon, 1);
    if (q <= 0)
        return UrlIsHttps(url) ? 443 : 80;
    return TruncateToInt(TextToNumber(TextRight(host, TextLength(host) - q)));
}

Text UrlPath(const Text& url) {
    int b = 0;
    if (UrlIsHttps(url)) {
        // The path starts at the first slash after the scheme, not at the first place the host
        // name happens to occur ("https://t/x" has the path "/x").
        b = TextFind(url, kSlash, TextLength(kHttps) + 1);
    } else {
        // The long-standing rule for http:// and scheme-less addresses, kept exactly: the first
        // slash at or after the first occurrence of the host name, wherever that is.
        const int a = TextFind(url, UrlHost(url), 1, true);
        b = TextFind(url, kSlash, a);
    }
    if (b <= 0)
        return kSlash;
    return TextRight(url, TextLength(url) - b + 1);
}

} // namespace veltrane
