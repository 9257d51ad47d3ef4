#pragma once
// Why a site fails a check, in the one class that tells its reader where to look: the network
// (the site is down or unreachable), a block (the site refuses readers like this one), a changed
// layout (a pattern or marker no longer finds its part of the page), a charset that garbles the
// text, or a profile that cannot work as written.

#include "text/text.h"

#include <optional>
#include <string>
#include <string_view>

namespace veltrane {

struct SiteProfile;

// A site that shows a challenge or a login page instead of what was asked for needs the reader
// to pass it once in the browser window (验证/登录…): it is told apart from a plain refusal.
enum class SiteFailureClass {
    Network,
    Blocked,
    LayoutChanged,
    Charset,
    ConfigError,
    NeedsVerification
};

// Every class, in the order totals list them.
inline constexpr SiteFailureClass kSiteFailureClasses[] = {
    SiteFailureClass::Network, SiteFailureClass::Blocked,     SiteFailureClass::LayoutChanged,
    SiteFailureClass::Charset, SiteFailureClass::ConfigError, SiteFailureClass::NeedsVerification};

// "网络", "拦截", "版面变化", "编码", "配置错误", "需要验证", in the code page.
[[nodiscard]] Text SiteFailureClassName(SiteFailureClass failureClass);

struct SiteFailure {
    SiteFailureClass failureClass = SiteFailureClass::Network;
    std::string step;     // the step of the check it happened at ("search", "catalogue" ...)
    std::string evidence; // what showed it, for a person: a status, a telltale, a pattern
};

// One page as the check fetched it.
struct FetchedPage {
    std::string requestedUrl;
    std::string finalUrl; // after redirections; "" when the same as requested
    long status = 0;      // 0 when no answer came
    std::string error;    // why the transfer failed, as the fetchers word it; "" when it did not
    Text body;            // in the code page
};

// The network or block failure the page shows, if any: a transfer that did not reach the site, a
// 403, 429 or 503 (拦截), or a known challenge page (even with status 200) or a redirection to a
// login or verification page (需要验证).
[[nodiscard]] std::optional<SiteFailure> UnreachableOrBlocked(const FetchedPage& page,
                                                              std::string_view step);

// The telltale text of a challenge or verification page found in `body` (UTF-8, for reports), or
// nothing.
[[nodiscard]] std::optional<std::string> ChallengeTelltale(const Text& body);

// A redirection to the profile's own 登录地址 (on the site's host too): the page needs a login.
[[nodiscard]] std::optional<SiteFailure>
RedirectedToLogin(const FetchedPage& page, const SiteProfile& profile, std::string_view step);

// A profile that cannot work as written, before anything is fetched: a search address that is not
// http or https, a pattern that does not compile, a chapter-list address without its book-id
// placeholder.
[[nodiscard]] std::optional<SiteFailure> ConfigurationFailure(const SiteProfile& profile);

} // namespace veltrane
