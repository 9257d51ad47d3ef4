#pragma once
// The owner of what the browser window earned at guarded sites: it reads cookies.txt when the
// data directory is opened and hands it to the fetchers, takes each new pass from the window,
// and forgets a site on "清除登录". Nothing else reads or writes the cookie file.

#include "store/cookie_file.h"
#include "text/outcome.h"

#include <string>
#include <vector>

namespace veltrane {

class SiteLogins {
public:
    explicit SiteLogins(std::string dataDirectory);

    // Reads cookies.txt and gives its cookies and agents to the fetchers. A refused file is left
    // as it is, and no pass is written over it this session.
    [[nodiscard]] Outcome Load();

    // A pass at `host`: its cookies (cookie-file lines; others' hosts are dropped) and the agent
    // that earned them replace what was kept for the host, in the fetchers and in the file.
    [[nodiscard]] Outcome Keep(const std::string& host, const std::string& userAgent,
                               const std::vector<std::string>& cookieLines);

    // Forgets the host's cookies and agent, in the fetchers and in the file.
    [[nodiscard]] Outcome Forget(const std::string& host);

    [[nodiscard]] bool HasPass(const std::string& host) const;
    [[nodiscard]] const std::string& FilePath() const { return path_; }

private:
    void DropHost(const std::string& host);
    [[nodiscard]] Outcome Save() const;

    std::string path_;
    CookieFileContents contents_;
    Outcome refusal_; // why the file was refused when it was read, if it was
};

} // namespace veltrane
