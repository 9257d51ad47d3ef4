// What the browser window earned at a guarded site, kept in cookies.txt and sent by the fetcher:
// against two real loopback sites on two host names, with the file in a temporary directory.
#include "loopback/loopback_server.h"
#include "reading/site/site_logins.h"
#include "store/cookie_file.h"
#include "store/data_files.h"
#include "support/temp_dir.h"
#include "web/browser_identity.h"
#include "web/http_fetch.h"
#include "web/http_request_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace veltrane {
namespace {

constexpr char kBrowserAgent[] = "Mozilla/5.0 (X11; Linux x86_64) VeltraneTest/1.0";

HttpResponse Ok() {
    HttpResponse response;
    response.status = 200;
    response.reason = "OK";
    response.body = "ok";
    return response;
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

BrowserCookie Clearance(std::string domain, long long expires = 0) {
    BrowserCookie cookie;
    cookie.domain = std::move(domain);
    cookie.name = "cf_clearance";
    cookie.value = "earned";
    cookie.expires = expires;
    return cookie;
}

class SiteLoginsTest : public ::testing::Test {
protected:
    void TearDown() override {
        ForgetBrowserIdentity("127.0.0.1");
        ForgetBrowserIdentity("localhost");
    }

    test::TempDir dir;
    LoopbackServer guarded{[](const HttpRequest&) { return Ok(); }};
    LoopbackServer other{[](const HttpRequest&) { return Ok(); }};
    // The same machine under another name: a host of its own to the cookie rules.
    std::string OtherUrl() const {
        return "http://localhost:" + std::to_string(other.Port()) + "/";
    }
};

TEST_F(SiteLoginsTest, APassGoesOnlyToItsOwnHostWithTheAgentThatEarnedIt) {
    SiteLogins logins(dir.Path().string());
    ASSERT_TRUE(logins.Load().Ok());
    ASSERT_TRUE(
        logins
            .Keep("127.0.0.1", kBrowserAgent,
                  {CookieLineOf(Clearance("127.0.0.1")), CookieLineOf(Clearance("localhost"))})
            .Ok());

    ASSERT_EQ(HttpFetch(guarded.Url("/chapter")), "ok");
    ASSERT_EQ(HttpFetch(OtherUrl()), "ok");
    const HttpRequest toGuarded = guarded.Requests().back();
    EXPECT_EQ(toGuarded.Header("Cookie"), "cf_clearance=earned");
    EXPECT_EQ(toGuarded.Header("User-Agent"), kBrowserAgent);
    // A cookie handed over for another host is not kept: the pass was earned at one site.
    const HttpRequest toOther = other.Requests().back();
    EXPECT_EQ(toOther.Header("Cookie"), "");
    EXPECT_EQ(toOther.Header("User-Agent"), kHttpUserAgent);

    const std::string file = dir.File(kCookieFile);
    EXPECT_EQ(ModeOf(file), 0600u);
    EXPECT_NE(ReadWhole(file).find("cf_clearance\tearned"), std::string::npos);
}

TEST_F(SiteLoginsTest, AKeptPassOutlivesTheSessionAndForgettingEndsIt) {
    {
        SiteLogins logins(dir.Path().string());
        ASSERT_TRUE(logins.Load().Ok());
        ASSERT_TRUE(
            logins.Keep("127.0.0.1", kBrowserAgent, {CookieLineOf(Clearance("127.0.0.1"))}).Ok());
    }
    // What a new session starts from: an empty engine and the file.
    ForgetBrowserIdentity("127.0.0.1");
    SiteLogins next(dir.Path().string());
    ASSERT_TRUE(next.Load().Ok());
    EXPECT_TRUE(next.HasPass("127.0.0.1"));
    ASSERT_EQ(HttpFetch(guarded.Url("/a")), "ok");
    EXPECT_EQ(guarded.Requests().back().Header("Cookie"), "cf_clearance=earned");
    EXPECT_EQ(guarded.Requests().back().Header("User-Agent"), kBrowserAgent);

    ASSERT_TRUE(next.Forget("127.0.0.1").Ok());
    ASSERT_EQ(HttpFetch(guarded.Url("/b")), "ok");
    EXPECT_EQ(guarded.Requests().back().Header("Cookie"), "");
    EXPECT_EQ(guarded.Requests().back().Header("User-Agent"), kHttpUserAgent);
    EXPECT_EQ(ReadWhole(dir.File(kCookieFile)).find("cf_clearance"), std::string::npos);
}

TEST_F(SiteLoginsTest, AnExpiredCookieIsNotSent) {
    SiteLogins logins(dir.Path().string());
    ASSERT_TRUE(logins.Load().Ok());
    ASSERT_TRUE(
        logins.Keep("127.0.0.1", kBrowserAgent, {CookieLineOf(Clearance("127.0.0.1", 1))}).Ok());
    ASSERT_EQ(HttpFetch(guarded.Url("/c")), "ok");
    EXPECT_EQ(guarded.Requests().back().Header("Cookie"), "");
}

TEST_F(SiteLoginsTest, ABadCookieFileIsRefusedAndLeftAsItIs) {
    const std::string good =
        std::string(kCookieFileHeader) + "\n" + CookieLineOf(Clearance("127.0.0.1")) + "\n";
    struct Case {
        const char* what;
        std::string bytes;
        mode_t mode;
        const char* why;
    };
    const Case cases[] = {
        {"readable by others", good, 0644, "may be read by other users"},
        {"another program's", std::string("SQLite format 3\0\0\0junk", 22), 0600,
         "is not a cookie file"},
        {"a broken line", good + "127.0.0.1\tFALSE\n", 0600, "line 3"},
        {"an agent line without its agent", good + "#user-agent\t127.0.0.1\n", 0600, "line 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = dir.File(kCookieFile);
        std::filesystem::remove(file);
        {
            std::ofstream out(file, std::ios::binary);
            out << c.bytes;
        }
        ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
        SiteLogins logins(dir.Path().string());
        const Outcome loaded = logins.Load();
        EXPECT_EQ(loaded.Kind(), FailureKind::Refused);
        EXPECT_NE(loaded.Detail().find(c.why), std::string::npos) << loaded.Detail();
        // A pass earned meanwhile holds for the session, and the file is still not touched.
        EXPECT_FALSE(
            logins.Keep("127.0.0.1", kBrowserAgent, {CookieLineOf(Clearance("127.0.0.1"))}).Ok());
        EXPECT_EQ(ReadWhole(file), c.bytes);
        EXPECT_EQ(ModeOf(file), c.mode);
        ForgetBrowserIdentity("127.0.0.1");
    }
}

TEST(CookieLine, PartsThatCouldBreakTheFileAreRefused) {
    struct Case {
        const char* what;
        BrowserCookie cookie;
        bool written;
    };
    const auto with = [](auto change) {
        BrowserCookie cookie = Clearance("example.com");
        change(cookie);
        return cookie;
    };
    const Case cases[] = {
        {"plain", Clearance("example.com"), true},
        {"tab in the value", with([](BrowserCookie& c) { c.value = "a\tb"; }), false},
        {"line break in the value", with([](BrowserCookie& c) { c.value = "a\nb"; }), false},
        {"CR in the name", with([](BrowserCookie& c) { c.name = "a\rb"; }), false},
        {"empty name", with([](BrowserCookie& c) { c.name.clear(); }), false},
        {"empty domain", with([](BrowserCookie& c) { c.domain.clear(); }), false},
        {"name like a comment", with([](BrowserCookie& c) { c.name = "#x"; }), false},
    };
    for (const Case& c : cases) {
        const std::string line = CookieLineOf(c.cookie);
        EXPECT_EQ(!line.empty(), c.written) << c.what;
        if (!line.empty()) {
            EXPECT_FALSE(CookieLineFields(line).empty()) << c.what;
        }
    }
}

TEST(CookieLine, DomainCookiesReachSubdomainsAndHostCookiesOnlyTheirHost) {
    BrowserCookie domainWide = Clearance("example.com");
    domainWide.hostOnly = false;
    const std::string wide = CookieLineOf(domainWide);
    const std::string host = CookieLineOf(Clearance("example.com"));
    EXPECT_TRUE(CookieLineMatchesHost(wide, "www.example.com"));
    EXPECT_TRUE(CookieLineMatchesHost(wide, "example.com"));
    EXPECT_FALSE(CookieLineMatchesHost(wide, "badexample.com"));
    EXPECT_TRUE(CookieLineMatchesHost(host, "EXAMPLE.com"));
    EXPECT_FALSE(CookieLineMatchesHost(host, "www.example.com"));
}

TEST(BrowserAgent, AnAgentWithALineBreakIsNotTaken) {
    SetBrowserUserAgent("agent.example", "Evil\r\nX-Injected: 1");
    EXPECT_EQ(UserAgentForUrl("http://agent.example/"), kHttpUserAgent);
}

} // namespace
} // namespace veltrane
