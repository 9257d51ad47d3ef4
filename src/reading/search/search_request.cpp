/*
 * Builds the request for a book search from a site profile. The keyword is converted to the site's
 * encoding, percent-encoded for a path or a form, and put in place of the placeholder in the
 * search address and the form. The profile's method decides whether the form becomes a POST body
 * or a GET query.
 */
#include "reading/search/search_request.h"

#include "text/codepage.h"

namespace veltrane {
namespace {

const Text& Placeholder() {
    static const Text placeholder = Gb("搜索关键字");
    return placeholder;
}

Text InSiteEncoding(const Text& keyword, const SiteProfile& profile) {
    return IsUtf8Site(profile) ? Gb18030ToUtf8(keyword) : keyword;
}

Text PercentEncode(const Text& bytes, bool blankAsPlus) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    Text encoded;
    encoded.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // These are the RFC 3986 unreserved characters. Every other byte, including each byte of a
        // multi-byte character, becomes two hex digits: 0xB2 gives "%B2".
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                                byte == '_' || byte == '~';
        if (unreserved) {
            encoded += c;
        } else if (byte == ' ' && blankAsPlus) {
            encoded += '+';
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        }
    }
    return encoded;
}

} // namespace

Text DefaultSearchForm() {
    return "searchclass=1&searchkey=" + Placeholder();
}

Text EncodeKeywordForForm(const Text& keyword, const SiteProfile& profile) {
    return PercentEncode(InSiteEncoding(keyword, profile), true);
}

Text EncodeKeywordForPath(const Text& keyword, const SiteProfile& profile) {
    return PercentEncode(InSiteEncoding(keyword, profile), false);
}

SearchRequest BuildSearchRequest(const SiteProfile& profile, const Text& keyword) {
    SearchRequest request;
    request.url =
        TextReplaceAll(profile.searchUrl, Placeholder(), EncodeKeywordForPath(keyword, profile));
    // The default form is used only for a POST whose 搜索参数 is empty. An empty GET form stays empty
    // and adds nothing to the address.
    const Text form = TextReplaceAll(profile.searchParameters.empty() && !SearchesByGet(profile)
                                         ? DefaultSearchForm()
                                         : profile.searchParameters,
                                     Placeholder(), EncodeKeywordForForm(keyword, profile));
    if (!SearchesByGet(profile)) {
        request.method = "POST";
        request.body = form;
    } else {
        request.method = "GET";
        if (!form.empty())
            request.url += (request.url.find('?') == Text::npos ? "?" : "&") + form;
    }
    return request;
}

} // namespace veltrane
