#include "wire_url.h"

#include "curl_session.h"
#include "text/codepage.h"
#include "url.h"

#include <algorithm>

namespace veltrane {
namespace {

std::optional<std::string> UrlText(CURLU* url) {
    char* text = nullptr;
    if (curl_url_get(url, CURLUPART_URL, &text, 0) != CURLUE_OK)
        return std::nullopt;
    const CurlText owned(text);
    return std::string(text);
}

std::string Trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    return std::string(s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1));
}

} // namespace

std::string EscapeForRequestLine(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7f) {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0f];
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> WireUrl(const Text& url) {
    const bool https = UrlIsHttps(url);
    const Text host = UrlHost(url);
    int port = UrlPort(url);
    if (port == 0) // an empty port text: the client's default port
        port = https ? 443 : 80;
    if (host.empty() || port < 1 || port > 65535)
        return std::nullopt;

    Text path = UrlPath(url);
    path = path.substr(0, path.find('#'));
    const std::size_t question = path.find('?');
    const std::string query =
        question == std::string::npos ? std::string() : path.substr(question + 1);
    path = path.substr(0, question);

    (void)CurlCookieShare(); // libcurl initialised before its URL parser is used
    // The host goes to libcurl in UTF-8 so that an internationalised name can be looked up.
    const std::string hostName = Gb18030ToUtf8(host);
    const CurlUrl parts(curl_url());
    // libcurl checks the host name on its own: a name with blanks, slashes, '?', '@' and the
    // like is refused rather than read as some other address.
    if (!parts || curl_url_set(parts.get(), CURLUPART_HOST, hostName.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    // Assembled here rather than by libcurl, which would rewrite the site's own percent escapes
    // in lower case.
    std::string wire = std::string(https ? "https://" : "http://") + hostName + ":" +
                       std::to_string(port) + EscapeForRequestLine(path);
    if (question != std::string::npos)
        wire.append("?").append(EscapeForRequestLine(query));
    if (curl_url_set(parts.get(), CURLUPART_URL, wire.c_str(), CURLU_PATH_AS_IS) != CURLUE_OK)
        return std::nullopt;
    return wire;
}

std::optional<std::string> RedirectTarget(const std::string& current, const std::string& location) {
    const std::string wanted = EscapeForRequestLine(Trimmed(location));
    if (wanted.empty())
        return std::nullopt;
    const CurlUrl parts(curl_url());
    if (!parts || curl_url_set(parts.get(), CURLUPART_URL, current.c_str(), 0) != CURLUE_OK ||
        curl_url_set(parts.get(), CURLUPART_URL, wanted.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    char* scheme = nullptr;
    if (curl_url_get(parts.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK)
        return std::nullopt;
    const CurlText ownedScheme(scheme);
    const std::string_view name(scheme);
    if (name != "http" && name != "https")
        return std::nullopt;
    // libcurl decodes a percent-encoded host ("a%7Fb"): a control byte or DEL would then reach
    // the request's Host line. Such a host names no server anyway.
    std::optional<std::string> target = UrlText(parts.get());
    if (target && std::any_of(target->begin(), target->end(), [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte <= 0x20 || byte == 0x7f;
        }))
        return std::nullopt;
    return target;
}

} // namespace veltrane
