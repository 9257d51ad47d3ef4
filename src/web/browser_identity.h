#pragma once
// What the reader's browser window earned at a guarded site, handed to the fetchers: the site's
// cookies, which go into libcurl's one cookie engine (so domain, path, secure and expiry are
// judged by libcurl, never by hand), and the browser's user agent, which every later request to
// that host carries, because a clearance cookie is only honoured with the agent that earned it.
//
// Cookies travel as lines of libcurl's cookie file ("domain<TAB>tailmatch<TAB>path<TAB>secure
// <TAB>expires<TAB>name<TAB>value", "#HttpOnly_" before the domain of an HttpOnly cookie).
// Safe to call from any thread.

#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

// Adds cookies to the engine every fetch shares; a line that is not a cookie line is skipped.
// Returns how many were taken.
int AddBrowserCookies(const std::vector<std::string>& cookieLines);

// Every cookie the engine holds now, as cookie-file lines (expired ones are gone already).
[[nodiscard]] std::vector<std::string> EngineCookieLines();

// Removes from the engine every cookie that would be sent to `host`, and the host's user agent.
void ForgetBrowserIdentity(const std::string& host);

// The user agent the browser window used at `host` from now on ("" forgets it).
void SetBrowserUserAgent(const std::string& host, const std::string& userAgent);

// The user agent to send to `url`: the browser's where one was earned there, else the fetchers'
// own.
[[nodiscard]] std::string UserAgentForUrl(std::string_view url);

// True when the cookie-file line's domain would be sent to `host` (the host itself, or a domain
// it ends in when the line says so).
[[nodiscard]] bool CookieLineMatchesHost(std::string_view cookieLine, std::string_view host);

// One cookie as a cookie-file line, or "" when a part could not be written into one (a tab or a
// line break in it, an empty name or domain). `expires` is seconds since 1970, 0 for a session
// cookie; a host-only cookie is sent to its host alone.
struct BrowserCookie {
    std::string domain;
    bool hostOnly = true;
    std::string path = "/";
    bool secure = false;
    bool httpOnly = false;
    long long expires = 0;
    std::string name;
    std::string value;
};
[[nodiscard]] std::string CookieLineOf(const BrowserCookie& cookie);

// The fields of a cookie-file line, or an empty list when it is not one.
[[nodiscard]] std::vector<std::string_view> CookieLineFields(std::string_view cookieLine);

} // namespace veltrane
