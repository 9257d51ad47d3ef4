/*
 * Tests the address helpers. ResolveUrl joins a link onto the address of the page it appeared on.
 * IsAbsoluteHttpUrl and IsRootRelative classify a link. SameServer compares two addresses by host
 * and port. Inputs and expected results pass through Gb, so the functions work on code-page text
 * rather than UTF-8. ResolveUrl gives an empty result for anything that is not http or https, and
 * for an empty base.
 */
#include "web/url_resolve.h"

#include "text/codepage.h"

#include <gtest/gtest.h>

namespace veltrane {
namespace {

// One case: the page address, the link as written on that page, and the joined address, or empty
// when none is wanted.
struct ResolveCase {
    const char* base;
    const char* reference;
    const char* expected;
};

TEST(ResolveUrl, ResolvesLinksAsABrowserDoes) {
    // Fragments are dropped from both base and link, the scheme is lowercased, whitespace and line
    // ends around the link are trimmed, and dot segments never climb above the root.
    const ResolveCase cases[] = {
        {"http://a.com/b/1248/", "1.html", "http://a.com/b/1248/1.html"},
        {"http://a.com/b/1248/index.html", "1.html", "http://a.com/b/1248/1.html"},
        {"http://a.com/b/1248/", "/b/1248/1.html", "http://a.com/b/1248/1.html"},
        {"http://a.com:81/b/1248/", "/x", "http://a.com:81/x"},
        {"http://a.com/b/1248/", "http://c.com/d", "http://c.com/d"},
        {"http://a.com/b/1248/", "HTTPS://c.com", "https://c.com/"},
        {"https://a.com/b/c", "//m.a.com/x", "https://m.a.com/x"},
        {"http://a.com/b/c/d.html", "../e.html", "http://a.com/b/e.html"},
        {"http://a.com/b/c/d.html", "./e/../f.html", "http://a.com/b/c/f.html"},
        {"http://a.com/b", "../../../x", "http://a.com/x"},
        {"http://a.com/b/c.html?p=1", "?p=2", "http://a.com/b/c.html?p=2"},
        {"http://a.com/b/c.html?p=1", "d.html?q=1&r=2", "http://a.com/b/d.html?q=1&r=2"},
        {"http://a.com/b/c.html#top", "", "http://a.com/b/c.html"},
        {"http://a.com/b/c.html", "d.html#x", "http://a.com/b/d.html"},
        {"http://a.com", "d.html", "http://a.com/d.html"},
        {"http://a.com/b/", "  d.html\r\n", "http://a.com/b/d.html"},
        // The reader's scheme-less addresses are http.
        {"a.com/b/", "/c", "http://a.com/c"},
        // Chinese in an address stays as it is.
        {"http://a.com/书/", "第1页.html", "http://a.com/书/第1页.html"},
        // Not an http or https address: nothing.
        {"http://a.com/b/", "javascript:void(0)", ""},
        {"http://a.com/b/", "mailto:x@a.com", ""},
        {"", "d.html", ""},
        {"ftp://a.com/", "d.html", ""},
    };
    // Every string goes through Gb before the call, and a failure prints the raw base and link.
    for (const ResolveCase& c : cases)
        EXPECT_EQ(ResolveUrl(Gb(c.base), Gb(c.reference)), Gb(c.expected))
            << c.base << " + " << c.reference;
}

TEST(ResolveUrl, TellsAbsoluteAndRootRelativeAddresses) {
    // The scheme is matched without regard to case, and only at the very start.
    EXPECT_TRUE(IsAbsoluteHttpUrl("http://a/"));
    EXPECT_TRUE(IsAbsoluteHttpUrl("HTTPS://a/"));
    EXPECT_FALSE(IsAbsoluteHttpUrl("a/http://"));
    EXPECT_TRUE(IsRootRelative("/b/1.html"));
    // A link that starts with two slashes counts as root-relative too; an empty string does not.
    EXPECT_TRUE(IsRootRelative("//cdn/x"));
    EXPECT_FALSE(IsRootRelative("1.html"));
    EXPECT_FALSE(IsRootRelative(""));
}

TEST(ResolveUrl, SameServerComparesHostAndPort) {
    // Hosts compare without regard to case, and an omitted port equals the scheme's default: 80
    // for http, 443 for https.
    EXPECT_TRUE(SameServer("http://A.com/x", "http://a.com:80/y"));
    EXPECT_TRUE(SameServer("https://a.com/x", "https://a.com:443/"));
    EXPECT_FALSE(SameServer("http://a.com/x", "http://b.com/x"));
    EXPECT_FALSE(SameServer("http://a.com:81/x", "http://a.com/x"));
}

} // namespace
} // namespace veltrane
