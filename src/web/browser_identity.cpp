/*
 * Keeps the identity that requests show per host. Cookies live in libcurl's shared cookie store,
 * reached through a fresh easy handle bound to that share; user agents live in a mutex-guarded map
 * keyed by lowercased host. Cookie lines use the Netscape cookie-file layout of seven
 * tab-separated fields, and CookieLineFields gates every line added to the store. Forgetting a
 * host clears the whole store and adds back the lines that do not match that host.
 */
#include "web/browser_identity.h"

#include "web/curl_session.h"
#include "web/http_request_text.h"
#include "web/url.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace veltrane {
namespace {

constexpr std::string_view kHttpOnlyPrefix = "#HttpOnly_";

std::mutex& AgentsLock() {
    static std::mutex lock;
    return lock;
}

std::map<std::string, std::string>& AgentsByHost() {
    static std::map<std::string, std::string> agents;
    return agents;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// An easy handle on the shared engine, only to read or change the cookies.
CurlEasy EngineHandle() {
    CurlEasy easy(curl_easy_init());
    if (easy) {
        curl_easy_setopt(easy.get(), CURLOPT_SHARE, CurlCookieShare());
        // An empty COOKIEFILE turns on the cookie engine without reading a file, which the
        // COOKIELIST calls need.
        curl_easy_setopt(easy.get(), CURLOPT_COOKIEFILE, "");
    }
    return easy;
}

bool AddLine(CURL* easy, const std::string& line) {
    // A line that fails validation is never handed to libcurl and counts as not added.
    if (CookieLineFields(line).empty())
        return false;
    return curl_easy_setopt(easy, CURLOPT_COOKIELIST, line.c_str()) == CURLE_OK;
}

} // namespace

std::vector<std::string_view> CookieLineFields(std::string_view line) {
    // The HttpOnly prefix is stripped so that the domain field starts clean; any other line
    // starting with '#' is a comment and yields no fields.
    if (line.starts_with(kHttpOnlyPrefix))
        line.remove_prefix(kHttpOnlyPrefix.size());
    else if (line.starts_with('#'))
        return {};
    if (line.find_first_of("\r\n") != std::string_view::npos)
        return {};
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    // With fewer than six tabs, fewer than seven fields come out, and the check below rejects the
    // line.
    while (fields.size() < 7) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos)
            break;
        start = tab + 1;
    }
    const auto isFlag = [](std::string_view flag) { return flag == "TRUE" || flag == "FALSE"; };
    const auto isNumber = [](std::string_view number) {
        return !number.empty() && number.size() <= 20 &&
               std::all_of(number.begin(), number.end(),
                           [](char c) { return c >= '0' && c <= '9'; });
    };
    // The fields are domain, subdomain flag, path, secure flag, expiry seconds, name and value;
    // the expiry may have at most 20 digits, and the value may be empty.
    if (fields.size() != 7 || fields[0].empty() || !isFlag(fields[1]) ||
        !fields[2].starts_with('/') || !isFlag(fields[3]) || !isNumber(fields[4]) ||
        fields[5].empty())
        return {};
    return fields;
}

std::string CookieLineOf(const BrowserCookie& cookie) {
    const auto clean = [](const std::string& part) {
        return part.find_first_of("\t\r\n") == std::string::npos;
    };
    std::string domain = cookie.domain;
    // A cookie that is not host-only gets a leading dot and the TRUE flag, and a host-only one
    // gets neither, matching how CookieLineMatchesHost reads the flag.
    if (!cookie.hostOnly && !domain.starts_with('.'))
        domain.insert(0, ".");
    if (cookie.hostOnly && domain.starts_with('.'))
        domain.erase(0, 1);
    const std::string path = cookie.path.starts_with('/') ? cookie.path : "/";
    if (domain.empty() || domain == "." || cookie.name.empty() || !clean(domain) || !clean(path) ||
        !clean(cookie.name) || !clean(cookie.value) || cookie.name.starts_with('#'))
        return {};
    std::string line = cookie.httpOnly ? std::string(kHttpOnlyPrefix) : std::string();
    line += domain + '\t' + (cookie.hostOnly ? "FALSE" : "TRUE") + '\t' + path + '\t' +
            (cookie.secure ? "TRUE" : "FALSE") + '\t' +
            std::to_string(cookie.expires > 0 ? cookie.expires : 0) + '\t' + cookie.name + '\t' +
            cookie.value;
    return line;
}

bool CookieLineMatchesHost(std::string_view line, std::string_view host) {
    const std::vector<std::string_view> fields = CookieLineFields(line);
    if (fields.empty())
        return false;
    std::string domain = Lower(fields[0]);
    if (domain.starts_with('.'))
        domain.erase(0, 1);
    const std::string lowerHost = Lower(host);
    if (lowerHost == domain)
        return true;
    return fields[1] == "TRUE" && lowerHost.size() > domain.size() &&
           lowerHost.ends_with("." + domain);
}

int AddBrowserCookies(const std::vector<std::string>& cookieLines) {
    CurlEasy easy = EngineHandle();
    if (!easy)
        return 0;
    int added = 0;
    for (const std::string& line : cookieLines)
        added += AddLine(easy.get(), line) ? 1 : 0;
    return added;
}

std::vector<std::string> EngineCookieLines() {
    std::vector<std::string> lines;
    CurlEasy easy = EngineHandle();
    curl_slist* list = nullptr;
    if (!easy || curl_easy_getinfo(easy.get(), CURLINFO_COOKIELIST, &list) != CURLE_OK)
        return lines;
    CurlList owned(list);
    for (curl_slist* item = list; item; item = item->next)
        lines.emplace_back(item->data);
    return lines;
}

void ForgetBrowserIdentity(const std::string& host) {
    std::vector<std::string> kept;
    for (std::string& line : EngineCookieLines())
        if (!CookieLineMatchesHost(line, host))
            kept.push_back(std::move(line));
    if (CurlEasy easy = EngineHandle()) {
        // The store is emptied with "ALL", then the kept lines are added back; a kept line that
        // fails validation is not restored.
        curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, "ALL");
        for (const std::string& line : kept)
            AddLine(easy.get(), line);
    }
    SetBrowserUserAgent(host, {});
}

void SetBrowserUserAgent(const std::string& host, const std::string& userAgent) {
    const std::lock_guard guard(AgentsLock());
    // An empty agent, or one with CR or LF that would break the header, removes the entry, so
    // kHttpUserAgent applies again.
    if (userAgent.empty() || userAgent.find_first_of("\r\n") != std::string::npos)
        AgentsByHost().erase(Lower(host));
    else
        AgentsByHost()[Lower(host)] = userAgent;
}

std::string UserAgentForUrl(std::string_view url) {
    // Hosts are lowercased both when stored and when looked up, so differences in case still find
    // the entry.
    const std::string host = Lower(UrlHost(Text(url)));
    const std::lock_guard guard(AgentsLock());
    const auto found = AgentsByHost().find(host);
    return found != AgentsByHost().end() ? found->second : std::string(kHttpUserAgent);
}

} // namespace veltrane
