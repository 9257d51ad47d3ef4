/*
 * Tests how UrlHost, UrlPort and UrlPath split an address into a lowercased host, a port number
 * and the rest, and how UrlIsHttps recognises the scheme. The tables pin the results for malformed
 * addresses as well as for ordinary ones, so any change to the splitting shows up here.
 */
#include "web/url.h"

#include "text/codepage.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace veltrane {
namespace {

// One expected split: the address and the host, port and path it must give.
struct UrlCase {
    Text url;
    Text host;
    int port;
    Text path;
};

// Each check streams the address, so a failing row names itself.
void ExpectSplits(const std::vector<UrlCase>& cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(UrlHost(c.url), c.host) << c.url;
        EXPECT_EQ(UrlPort(c.url), c.port) << c.url;
        EXPECT_EQ(UrlPath(c.url), c.path) << c.url;
    }
}

// The results for http:// and scheme-less addresses, odd ones included.
TEST(Url, HttpAndSchemeLess) {
    // Port digits are read up to the first non-digit, an empty port gives 0, a port too large for
    // int stops at INT_MAX, and an address without a path gets a single slash.
    ExpectSplits({
        {"http://Site:81/Book/1.html?x=1#y", "site", 81, "/Book/1.html?x=1#y"},
        {"http://site", "site", 80, "/"},
        {"http://site/", "site", 80, "/"},
        {"HTTP://SITE/A", "site", 80, "/A"},
        {"Http://www.Example.com/a%20b/", "www.example.com", 80, "/a%20b/"},
        {"site/a/b", "site", 80, "/a/b"},
        {"site:81", "site", 81, "/"},
        {"http://site:/a", "site", 0, "/a"},
        {"http://site:8x/a", "site", 8, "/a"},
        {"http://site:81:82/", "site", 81, "/"},
        {"http://site?q=1", "site?q=1", 80, "/"},
        {"http://t/x", "t", 80, "//t/x"},
        {"http:///a", "", 80, "///a"},
        {"/a/b", "", 80, "/a/b"},
        {"http:/", "http", 0, "/"},
        {"", "", 80, "/"},
        {"http://site:99999999999/", "site", INT_MAX, "/"},
        {"http://site:-5/", "site", -5, "/"},
        {Gb("http://中文.Com/章"), Gb("中文.com"), 80, Gb("/章")},
    });
}

// https:// addresses are understood: host, port 443 unless given, path after the host.
TEST(Url, Https) {
    // For https the default port is 443, and the path starts right after the host.
    ExpectSplits({
        {"https://site/a", "site", 443, "/a"},
        {"HTTPS://Site:8443/A?b#c", "site", 8443, "/A?b#c"},
        {"https://site", "site", 443, "/"},
        {"https://site:81", "site", 81, "/"},
        {"https://t/x", "t", 443, "/x"},
        {"https://s/https://s/", "s", 443, "/https://s/"},
        {"https://site:/a", "site", 0, "/a"},
        {"https://", "", 443, "/"},
    });
}

TEST(Url, IsHttps) {
    for (const Text url : {"https://a/", "HTTPS://a", "hTtPs://"})
        EXPECT_TRUE(UrlIsHttps(url)) << url;
    for (const Text url : {"http://a/", "https:/a", "https", "", "xhttps://a", "site/https://"})
        EXPECT_FALSE(UrlIsHttps(url)) << url;
}

} // namespace
} // namespace veltrane
