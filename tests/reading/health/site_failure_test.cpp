/*
 * Checks how site failures are classed. Fetched pages are sorted into network trouble, blocking, a
 * verification gate or nothing, a redirection to a profile's login page is treated as a gate, and
 * an unusable profile is a configuration error. Each check is a case table run through one loop,
 * comparing the class and step, and requiring the evidence to contain a given fragment.
 */
#include "reading/health/site_failure.h"

#include "reading/site/site_profile.h"
#include "text/codepage.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace veltrane {
namespace {

// An empty `expected` means no failure may be reported; `evidence` only has to be found somewhere
// in the reported evidence.
struct PageCase {
    const char* what;
    FetchedPage page;
    std::optional<SiteFailureClass> expected;
    std::string evidence; // a part of the evidence
};

// Every page was requested from the same search address. The body is converted from UTF-8 to
// GB18030 before classing, and an empty finalUrl stands for a page that was not redirected.
FetchedPage Page(long status, const std::string& bodyUtf8, const std::string& finalUrl = {},
                 const std::string& error = {}) {
    FetchedPage page;
    page.requestedUrl = "http://books.example/search";
    page.finalUrl = finalUrl;
    page.status = status;
    page.error = error;
    page.body = Utf8ToGb18030(bodyUtf8);
    return page;
}

TEST(SiteFailure, PagesAreClassedAsUnreachableBlockedOrLeftToTheLayoutCheck) {
    using C = SiteFailureClass;
    // As the cases show, an error text makes a network failure even with status 200. 403, 429 and
    // 503 count as blocked. A gate page or a login path on another host needs verification, while
    // a plain redirect, whether to another host or within the site, and a 404 give no failure
    // here.
    const PageCase cases[] = {
        {"refused", Page(0, "", "", "connection refused: Couldn't connect"), C::Network,
         "connection refused"},
        {"time-out", Page(0, "", "", "timed out: nothing moved for 18000 ms"), C::Network,
         "timed out"},
        {"drip after a 200", Page(200, "", "", "timed out: the whole fetch took over 6000 ms"),
         C::Network, "timed out"},
        {"403", Page(403, "<html>Forbidden</html>"), C::Blocked, "status 403"},
        {"429", Page(429, ""), C::Blocked, "status 429"},
        {"503", Page(503, "down"), C::Blocked, "status 503"},
        {"challenge with 200", Page(200, "<title>Just a moment...</title>"), C::NeedsVerification,
         "Just a moment..."},
        {"Chinese verification page", Page(200, "<p>请完成安全验证后继续访问</p>"),
         C::NeedsVerification, "请完成安全验证"},
        {"login on another host", Page(200, "<form>", "https://passport.other.example/login?x=1"),
         C::NeedsVerification, "redirected to"},
        {"redirect within the site", Page(200, "<ul>", "http://books.example/login-help"),
         std::nullopt, ""},
        {"another host, no gate", Page(200, "<ul>", "http://mirror.example/search"), std::nullopt,
         ""},
        {"ordinary page", Page(200, "<ul><li>书</li></ul>"), std::nullopt, ""},
        {"404 is the layout's business", Page(404, "not here"), std::nullopt, ""},
    };
    for (const PageCase& c : cases) {
        const std::optional<SiteFailure> failure = UnreachableOrBlocked(c.page, "search");
        // A wrong presence stops the test at once, naming the case, because the checks below read
        // the failure.
        ASSERT_EQ(failure.has_value(), c.expected.has_value()) << c.what;
        if (!failure)
            continue;
        EXPECT_EQ(failure->failureClass, *c.expected) << c.what;
        EXPECT_EQ(failure->step, "search") << c.what;
        EXPECT_NE(failure->evidence.find(c.evidence), std::string::npos)
            << c.what << ": " << failure->evidence;
    }
}

TEST(SiteFailure, ARedirectionToTheProfilesLoginPageNeedsVerification) {
    SiteProfile profile;
    // A final address that starts with this login page counts even with a query added; other pages
    // of the same site do not count.
    profile.loginUrl = "http://books.example/login";
    struct Case {
        const char* what;
        std::string finalUrl;
        bool needsVerification;
    };
    const Case cases[] = {
        {"to the login page", "http://books.example/login?next=/book/1", true},
        {"to another page of the site", "http://books.example/help", false},
        {"not redirected", "", false},
    };
    for (const Case& c : cases) {
        const std::optional<SiteFailure> failure =
            RedirectedToLogin(Page(200, "<form>", c.finalUrl), profile, "chapter");
        ASSERT_EQ(failure.has_value(), c.needsVerification) << c.what;
        if (failure) {
            EXPECT_EQ(failure->failureClass, SiteFailureClass::NeedsVerification);
        }
    }
    // With no login page configured, even a redirect to /login is not reported.
    profile.loginUrl.clear();
    EXPECT_FALSE(
        RedirectedToLogin(Page(200, "", "http://books.example/login"), profile, "chapter"));
}

// This profile passes ConfigurationFailure; each case below spoils exactly one field of a fresh
// copy.
SiteProfile WorkingProfile() {
    SiteProfile profile;
    profile.siteName = Gb("测试书库");
    profile.searchUrl = "http://books.example/search";
    profile.bookIdPattern = "id=(\\d+)";
    profile.chapterListUrlTemplate = Gb("http://books.example/book/文章序号/");
    return profile;
}

TEST(SiteFailure, AProfileThatCannotWorkIsAConfigurationError) {
    EXPECT_FALSE(ConfigurationFailure(WorkingProfile()).has_value());
    struct Case {
        const char* what;
        // A plain function pointer is enough, since each lambda captures nothing and so converts
        // to one.
        void (*spoil)(SiteProfile&);
        std::string evidence;
    };
    const Case cases[] = {
        {"ftp search", [](SiteProfile& p) { p.searchUrl = "ftp://books.example/"; }, "not http"},
        {"no scheme", [](SiteProfile& p) { p.searchUrl = "books.example/s"; }, "not http"},
        {"bad pattern", [](SiteProfile& p) { p.bookIdPattern = "id=(\\d+"; }, "书号正则"},
        {"bad choice", [](SiteProfile& p) { p.searchMethod = "PUT"; }, "搜索方式"},
        {"no placeholder",
         [](SiteProfile& p) { p.chapterListUrlTemplate = "http://books.example/book/"; },
         "文章序号"},
    };
    for (const Case& c : cases) {
        SiteProfile profile = WorkingProfile();
        c.spoil(profile);
        const std::optional<SiteFailure> failure = ConfigurationFailure(profile);
        ASSERT_TRUE(failure.has_value()) << c.what;
        EXPECT_EQ(failure->failureClass, SiteFailureClass::ConfigError) << c.what;
        EXPECT_NE(failure->evidence.find(c.evidence), std::string::npos)
            << c.what << ": " << failure->evidence;
    }
    // The sub-id placeholder alone is enough.
    SiteProfile subIdOnly = WorkingProfile();
    // An https template that carries only the sub-id placeholder is accepted.
    subIdOnly.chapterListUrlTemplate = Gb("https://books.example/文章子序号.html");
    EXPECT_FALSE(ConfigurationFailure(subIdOnly).has_value());
}

} // namespace
} // namespace veltrane
