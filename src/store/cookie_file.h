#pragma once
// cookies.txt, beside db1.mdb: what the browser window earned at guarded sites, so that a pass
// outlives the session. libcurl's cookie-file format (the header, then one cookie a line), with
// one line of our own per site, "#user-agent<TAB>host<TAB>agent", for the agent that earned the
// cookies. Only the browser window's hand-over is kept here: cookies a site sets on the fetchers'
// ordinary requests live for the session only.
//
// The file is private to its user (0600) and replaced whole. A file that is open to others, that
// does not start with the header (another program's), that holds a line which is neither, or
// that is too large to be one of ours is refused and left exactly as it is.

#include "text/outcome.h"

#include <map>
#include <string>
#include <vector>

namespace veltrane {

inline constexpr char kCookieFileHeader[] = "# Netscape HTTP Cookie File";
inline constexpr long kMaxCookieFileBytes = 4L << 20;

struct CookieFileContents {
    std::vector<std::string> cookieLines;
    std::map<std::string, std::string> userAgentsByHost;
};

// Reads `path` into `contents`. A missing file is fine and reads as empty.
[[nodiscard]] Outcome ReadCookieFile(const std::string& path, CookieFileContents& contents);

// Replaces `path` whole with `contents`, mode 0600.
[[nodiscard]] Outcome WriteCookieFile(const std::string& path, const CookieFileContents& contents);

} // namespace veltrane
