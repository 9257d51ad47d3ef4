/*
 * ResolveUrl tidies the reference and drops its fragment. It then either parses the reference as
 * an absolute http(s) address or parses the base and lets the reference replace parts of it: the
 * scheme lent to "//host" references, the query for "?q", and otherwise the path and query. Parse
 * splits an address into a lower-case scheme, the authority as written, the path and an optional
 * query. RemoveDotSegments normalises the path, and Join writes the parts back. A reference with
 * another scheme, or a base that Parse refuses, gives the empty text.
 */
#include "url_resolve.h"

#include "url.h"

#include <optional>
#include <vector>

namespace veltrane {
namespace {

struct UrlParts {
    Text scheme;    // lower case, without "://"
    Text authority; // host and port as written
    Text path;
    std::optional<Text> query; // without "?"
};

// `prefix` must be given in lower case, because only the text's side is lowered.
bool StartsWithIgnoringCase(const Text& text, const Text& prefix) {
    return TextLower(text.substr(0, prefix.size())) == prefix;
}

// The scheme of a reference ("mailto", "javascript"), or "" when it has none: letters, digits,
// '+', '-' or '.' up to a ':' that comes before any '/', '?' or '#'.
Text SchemeOf(const Text& reference) {
    // Examples: "mailto:x" gives "mailto"; "a/b:c" gives "" because '/' ends the scan; "1a:b"
    // gives "" because the first character must be a letter; ":x" gives "".
    for (std::size_t i = 0; i < reference.size(); ++i) {
        const char c = reference[i];
        if (c == ':')
            return i == 0 ? Text() : TextLower(reference.substr(0, i));
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!letter && !(i > 0 && other))
            return {};
    }
    return {};
}

Text WithoutFragment(const Text& url) {
    // When there is no '#', find returns npos, and substr keeps the whole text.
    return url.substr(0, url.find('#'));
}

// Splits "path?query" (no fragment).
void SplitQuery(const Text& pathAndQuery, UrlParts& parts) {
    const std::size_t question = pathAndQuery.find('?');
    parts.path = pathAndQuery.substr(0, question);
    // Without a '?' the query stays absent. "p?" keeps an empty query, so Join still writes the
    // bare "?".
    if (question != Text::npos)
        parts.query = pathAndQuery.substr(question + 1);
}

std::optional<UrlParts> Parse(Text url) {
    url = WithoutFragment(url);
    UrlParts parts;
    if (StartsWithIgnoringCase(url, "https://")) {
        parts.scheme = "https";
        url.erase(0, 8);
    } else if (StartsWithIgnoringCase(url, "http://")) {
        parts.scheme = "http";
        url.erase(0, 7);
    } else if (SchemeOf(url).empty() && !url.empty()) {
        parts.scheme = "http"; // the reader's scheme-less addresses are http
    } else {
        return std::nullopt;
    }
    const std::size_t end = url.find_first_of("/?");
    parts.authority = url.substr(0, end);
    if (parts.authority.empty())
        return std::nullopt;
    SplitQuery(end == Text::npos ? Text() : url.substr(end), parts);
    return parts;
}

// The dot segments of a path removed, as browsers remove them: "/a/b/../c/./d" is "/a/c/d".
Text RemoveDotSegments(const Text& path) {
    // ".." at the root has nothing to pop and is dropped: "/../x" gives "/x". "/a/b/.." gives
    // "/a/" because a final dot segment leaves a trailing slash.
    std::vector<Text> kept;
    std::size_t start = path.starts_with('/') ? 1 : 0;
    bool trailingSlash = false;
    // Running up to and including the size yields a final empty segment for a path ending in '/'.
    // That keeps "/a/" as "/a/".
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const Text segment = path.substr(start, slash == Text::npos ? Text::npos : slash - start);
        trailingSlash = segment == "." || segment == "..";
        if (segment == "..") {
            if (!kept.empty())
                kept.pop_back();
        } else if (segment != ".") {
            kept.push_back(segment);
        }
        if (slash == Text::npos)
            break;
        start = slash + 1;
    }
    Text out;
    for (const Text& segment : kept)
        out += "/" + segment;
    if (trailingSlash || out.empty())
        out += "/";
    return out;
}

Text Join(const UrlParts& parts) {
    Text path = parts.path.empty() ? Text("/") : parts.path;
    return parts.scheme + "://" + parts.authority + path + (parts.query ? "?" + *parts.query : "");
}

// A tab, a line break or a blank at either end is no part of a link.
Text Tidy(const Text& reference) {
    // Example: " a\tb " becomes "ab". An all-blank reference becomes empty.
    Text out;
    for (const char c : reference)
        if (c != '\t' && c != '\n' && c != '\r')
            out += c;
    const std::size_t first = out.find_first_not_of(' ');
    if (first == Text::npos)
        return {};
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

} // namespace

bool IsAbsoluteHttpUrl(const Text& reference) {
    return StartsWithIgnoringCase(reference, "http://") ||
           StartsWithIgnoringCase(reference, "https://");
}

bool IsRootRelative(const Text& reference) {
    return reference.starts_with('/');
}

Text ResolveUrl(const Text& base, const Text& reference) {
    const Text ref = WithoutFragment(Tidy(reference));
    if (IsAbsoluteHttpUrl(ref)) {
        std::optional<UrlParts> own = Parse(ref);
        if (!own)
            return {};
        own->path = RemoveDotSegments(own->path);
        return Join(*own);
    }
    // "//m.a/x" has no scheme here because its first character is no letter, so it passes on to
    // the base.
    if (!SchemeOf(ref).empty())
        return {};
    std::optional<UrlParts> parts = Parse(base);
    if (!parts)
        return {};
    if (ref.starts_with("//"))
        return ResolveUrl(base, parts->scheme + ":" + ref);
    if (ref.empty())
        return Join(*parts);
    if (ref.starts_with('?')) {
        parts->query = ref.substr(1);
        return Join(*parts);
    }
    UrlParts own;
    SplitQuery(ref, own);
    if (!ref.starts_with('/')) {
        const Text basePath = parts->path.empty() ? Text("/") : parts->path;
        // The reference is appended after the base path's last slash: "/b/c.html" with "d.html"
        // gives "/b/d.html". Any non-empty base path from Parse starts with '/'.
        own.path = basePath.substr(0, basePath.rfind('/') + 1) + own.path;
    }
    parts->path = RemoveDotSegments(own.path);
    // The reference's query replaces the base's, and a reference without '?' drops the base's
    // query.
    parts->query = own.query;
    return Join(*parts);
}

bool SameServer(const Text& a, const Text& b) {
    return UrlHost(a) == UrlHost(b) && UrlPort(a) == UrlPort(b);
}

} // namespace veltrane
