/*
 * Reads and writes cookies.txt. ReadCookieFile checks the path with lstat: it must be a regular
 * file, closed to group and others, and within the size bound. ParseLines then checks the header
 * and every line into a scratch CookieFileContents, which reaches the caller only when the whole
 * file passes. WriteCookieFile writes the header, its own comment line, one user-agent line per
 * host and the cookie lines. It then makes a missing file 0600 before handing the text to
 * ReplaceFileWhole. Comments other than #HttpOnly_ lines are dropped on reading, so each write
 * puts back only its own comment.
 */
#include "store/cookie_file.h"

#include "store/safe_file.h"
#include "web/browser_identity.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrane {
namespace {

constexpr std::string_view kUserAgentPrefix = "#user-agent\t";
constexpr mode_t kPrivateMode = 0600;

Outcome Refused(const std::string& path, const std::string& why) {
    return Outcome::Failed(FailureKind::Refused, path + " " + why);
}

// A user-agent line: the host and the agent, or nothing.
bool ReadUserAgentLine(std::string_view line, CookieFileContents& contents) {
    // The caller has already matched the prefix. Only the first tab splits, so an agent may hold
    // more tabs. With "a.b\tX" the tab is at 3, giving host "a.b" and agent "X". An empty host
    // (tab 0) or an empty agent (tab + 1 == size) is rejected. A later line for the same host
    // overwrites the earlier one.
    line.remove_prefix(kUserAgentPrefix.size());
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos || tab == 0 || tab + 1 == line.size())
        return false;
    contents.userAgentsByHost[std::string(line.substr(0, tab))] = std::string(line.substr(tab + 1));
    return true;
}

// An empty file fails the first getline and is refused like a wrong header. `number` starts at 1
// for the header, so the reported numbers are 1-based file lines.
Outcome ParseLines(const std::string& path, std::istream& in, CookieFileContents& contents) {
    std::string line;
    if (!std::getline(in, line) || line != kCookieFileHeader)
        return Refused(path, "is not a cookie file of this program (its first line is not \"" +
                                 std::string(kCookieFileHeader) + "\"); left as it is");
    int number = 1;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty())
            continue;
        // A line passes when it is a well-formed user-agent line, when CookieLineFields yields
        // fields for it (a #HttpOnly_ cookie must pass here too), or when it is a "# " comment.
        const bool ok = line.starts_with(kUserAgentPrefix)
                            ? ReadUserAgentLine(line, contents)
                            : !CookieLineFields(line).empty() || line.starts_with("# ");
        if (!ok)
            return Refused(path, "line " + std::to_string(number) +
                                     " is neither a cookie nor a user agent; left as it is");
        // User-agent lines start with '#', so they land only in the map. Plain comments are not
        // kept.
        if (!line.starts_with('#') || line.starts_with("#HttpOnly_"))
            contents.cookieLines.push_back(line);
    }
    return {};
}

// The mask keeps the setuid, setgid and sticky bits along with the permissions, so 0100644 prints
// as "0644".
std::string ModeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

} // namespace

Outcome ReadCookieFile(const std::string& path, CookieFileContents& contents) {
    // The contents are cleared first, so every failing return leaves the caller with an empty
    // result.
    contents = {};
    // lstat does not follow a symlink, so a link is seen as itself and refused below as not
    // regular.
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return errno == ENOENT
                   ? Outcome()
                   : Outcome::Failed(FailureKind::Unreadable, path + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        return Refused(path, "is not a regular file; left as it is");
    // Any group or other bit refuses the file: 0640 fails, while 0600 and 0400 pass.
    if ((st.st_mode & 077) != 0)
        return Refused(path, "may be read by other users (mode " + ModeText(st.st_mode) +
                                 "); not used: make it 0600 or remove it");
    // The bound is 4L << 20, which is 4194304 bytes.
    if (st.st_size > kMaxCookieFileBytes)
        return Refused(path, "is too large to be a cookie file of this program; left as it is");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Outcome::Failed(FailureKind::Unreadable, path + ": " + std::strerror(errno));
    CookieFileContents read;
    if (Outcome parsed = ParseLines(path, in, read); !parsed.Ok())
        return parsed;
    contents = std::move(read);
    return {};
}

Outcome WriteCookieFile(const std::string& path, const CookieFileContents& contents) {
    std::ostringstream out;
    out << kCookieFileHeader
        << "\n# Written by Veltrane reader: cookies its browser window was "
           "given, and the agent that earned them.\n";
    // The map iterates sorted by host, so the same contents always give the same file text.
    for (const auto& [host, agent] : contents.userAgentsByHost)
        out << kUserAgentPrefix << host << '\t' << agent << '\n';
    for (const std::string& line : contents.cookieLines)
        out << line << '\n';
    // A new file is claimed with the private mode first: the whole write then keeps that mode,
    // so the cookies are never readable by others, not even for a moment.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kPrivateMode);
    // O_EXCL fails on an existing file, leaving its mode as it is. That failure is ignored, and
    // any real problem surfaces from ReplaceFileWhole.
    if (fd >= 0)
        close(fd);
    const FileWriteResult written = ReplaceFileWhole(path, out.str());
    if (!written.Written())
        return Outcome::Failed(FailureKind::Unwritable, path + " " + FileWriteProblem(written));
    return {};
}

} // namespace veltrane
