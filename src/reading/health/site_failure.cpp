/*
 * Sorts what went wrong in a site check into one failure class, each with the step it happened at
 * and evidence a person can read. UnreachableOrBlocked checks a fetched page in a fixed order: a
 * blocking status, then a transfer error, then a redirection to a gate-like address on another
 * host, then a challenge telltale in the body. RedirectedToLogin catches a redirection to the
 * profile's own login page. ConfigurationFailure checks a profile before anything is fetched.
 */
#include "reading/health/site_failure.h"

#include "reading/health/challenge_telltales.h"
#include "reading/site/site_profile.h"
#include "text/codepage.h"
#include "web/url.h"

#include "text/text.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace veltrane {
namespace {

// Words in the address of a login or verification page.
constexpr std::array<std::string_view, 7> kGateWords = {
    "login", "signin", "passport", "verify", "captcha", "challenge", "auth"};

SiteFailure Failure(SiteFailureClass failureClass, std::string_view step, std::string evidence) {
    SiteFailure failure;
    failure.failureClass = failureClass;
    failure.step = std::string(step);
    failure.evidence = std::move(evidence);
    return failure;
}

bool RedirectedToAGate(const FetchedPage& page) {
    // A gate counts only on a different host, so a redirection within the site, or no redirection
    // at all, is never one. The address is lowered first, so "Login" matches "login".
    if (page.finalUrl.empty() || UrlHost(page.finalUrl) == UrlHost(page.requestedUrl))
        return false;
    const std::string address = TextLower(Text(page.finalUrl));
    return std::any_of(kGateWords.begin(), kGateWords.end(), [&](std::string_view word) {
        return address.find(word) != std::string::npos;
    });
}

bool IsHttpAddress(const Text& address) {
    const std::string lowered = TextLower(Text(address));
    return lowered.starts_with("http://") || lowered.starts_with("https://");
}

} // namespace

Text SiteFailureClassName(SiteFailureClass failureClass) {
    switch (failureClass) {
    case SiteFailureClass::Network:
        return Gb("网络");
    case SiteFailureClass::Blocked:
        return Gb("拦截");
    case SiteFailureClass::LayoutChanged:
        return Gb("版面变化");
    case SiteFailureClass::Charset:
        return Gb("编码");
    case SiteFailureClass::ConfigError:
        return Gb("配置错误");
    case SiteFailureClass::NeedsVerification:
        return Gb("需要验证");
    }
    return {};
}

std::optional<std::string> ChallengeTelltale(const Text& body) {
    // Telltales are UTF-8 and the body is in the code page, so each telltale is converted before
    // the search. The first one in list order that appears is the one reported.
    for (std::string_view telltale : kChallengeTelltales)
        if (body.find(Utf8ToGb18030(telltale)) != Text::npos)
            return std::string(telltale);
    return std::nullopt;
}

std::optional<SiteFailure> UnreachableOrBlocked(const FetchedPage& page, std::string_view step) {
    // The status is checked before the error, so one of these three statuses is reported as a
    // block even when a transfer error is also set.
    if (page.status == 403 || page.status == 429 || page.status == 503)
        return Failure(SiteFailureClass::Blocked, step, "status " + std::to_string(page.status));
    // No answer, or none that arrived whole: the name did not resolve, the connection was refused,
    // reset or timed out, even after a status line (a page that drips past the time-out).
    if (!page.error.empty())
        return Failure(SiteFailureClass::Network, step, page.error);
    if (RedirectedToAGate(page))
        return Failure(SiteFailureClass::NeedsVerification, step, "redirected to " + page.finalUrl);
    if (const std::optional<std::string> telltale = ChallengeTelltale(page.body))
        return Failure(SiteFailureClass::NeedsVerification, step,
                       "challenge page: \"" + *telltale + "\"");
    return std::nullopt;
}

std::optional<SiteFailure> RedirectedToLogin(const FetchedPage& page, const SiteProfile& profile,
                                             std::string_view step) {
    const Text login = Gb18030ToUtf8(profile.loginUrl);
    // With no login address configured, or no redirection, there is nothing to report.
    if (login.empty() || page.finalUrl.empty() || page.finalUrl == page.requestedUrl)
        return std::nullopt;
    // Query and fragment are cut off, so a login page reached as /login?from=/book/1 still matches
    // a 登录地址 of /login.
    const auto pathOnly = [](const Text& url) {
        const Text path = UrlPath(url);
        return path.substr(0, path.find_first_of("?#"));
    };
    if (UrlHost(page.finalUrl) != UrlHost(login) || pathOnly(page.finalUrl) != pathOnly(login))
        return std::nullopt;
    return Failure(SiteFailureClass::NeedsVerification, step, "redirected to 登录地址 " + login);
}

std::optional<SiteFailure> ConfigurationFailure(const SiteProfile& profile) {
    if (!IsHttpAddress(profile.searchUrl))
        return Failure(SiteFailureClass::ConfigError, "profile",
                       "search address is not http or https: " + Gb18030ToUtf8(profile.searchUrl));
    // Fields are checked in the order of kSiteProfileFields, and only the first problem found is
    // reported.
    for (const SiteProfileField& field : kSiteProfileFields) {
        const std::string problem = SiteProfileFieldProblem(field, profile.*field.member);
        if (!problem.empty())
            return Failure(SiteFailureClass::ConfigError, "profile",
                           std::string(field.name) + ": " + problem);
    }
    const Text& catalogue = profile.chapterListUrlTemplate;
    // Either placeholder alone is enough; only a template with neither is refused.
    if (catalogue.find(Gb("文章序号")) == Text::npos &&
        catalogue.find(Gb("文章子序号")) == Text::npos)
        return Failure(SiteFailureClass::ConfigError, "profile",
                       "网址章节列表页 has no 文章序号 or 文章子序号");
    return std::nullopt;
}

} // namespace veltrane
