/*
 * Holds the cookie file's contents in memory and keeps the fetchers' cookies and agents in step
 * with them. Load reads the file and hands its cookies and agents on. Keep and Forget change one
 * host in both places and write the whole contents back. A refusal from reading is kept, and Save
 * returns it instead of writing.
 */
#include "reading/site/site_logins.h"

#include "store/data_files.h"
#include "web/browser_identity.h"

#include <algorithm>

namespace veltrane {

SiteLogins::SiteLogins(std::string dataDirectory)
    : path_(std::move(dataDirectory) + "/" + kCookieFile) {}

Outcome SiteLogins::Load() {
    refusal_ = ReadCookieFile(path_, contents_);
    if (!refusal_.Ok()) {
        // The contents are emptied on refusal, so HasPass is false for every host and nothing from
        // the refused file reaches the fetchers.
        contents_ = {};
        return refusal_;
    }
    AddBrowserCookies(contents_.cookieLines);
    for (const auto& [host, agent] : contents_.userAgentsByHost)
        SetBrowserUserAgent(host, agent);
    return {};
}

Outcome SiteLogins::Keep(const std::string& host, const std::string& userAgent,
                         const std::vector<std::string>& cookieLines) {
    // The host's old lines and agent go first, so a new pass replaces the old one rather than
    // adding to it.
    DropHost(host);
    ForgetBrowserIdentity(host);
    std::vector<std::string> own;
    for (const std::string& line : cookieLines)
        if (CookieLineMatchesHost(line, host))
            own.push_back(line);
    AddBrowserCookies(own);
    SetBrowserUserAgent(host, userAgent);
    contents_.cookieLines.insert(contents_.cookieLines.end(), own.begin(), own.end());
    // An empty agent still reaches SetBrowserUserAgent but is not stored in the file.
    if (!userAgent.empty())
        contents_.userAgentsByHost[host] = userAgent;
    return Save();
}

Outcome SiteLogins::Forget(const std::string& host) {
    DropHost(host);
    ForgetBrowserIdentity(host);
    return Save();
}

bool SiteLogins::HasPass(const std::string& host) const {
    return contents_.userAgentsByHost.contains(host) ||
           std::any_of(
               contents_.cookieLines.begin(), contents_.cookieLines.end(),
               [&host](const std::string& line) { return CookieLineMatchesHost(line, host); });
}

void SiteLogins::DropHost(const std::string& host) {
    std::erase_if(contents_.cookieLines,
                  [&host](const std::string& line) { return CookieLineMatchesHost(line, host); });
    contents_.userAgentsByHost.erase(host);
}

Outcome SiteLogins::Save() const {
    if (!refusal_.Ok())
        return refusal_;
    return WriteCookieFile(path_, contents_);
}

} // namespace veltrane
