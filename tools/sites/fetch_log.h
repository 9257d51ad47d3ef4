#pragma once
// The requests the reader makes while the check watches one of its steps, each with the page it
// got. The pages are kept on disk rather than in memory: the reader still holds the page it is
// working on, and a second copy beside it would double what a page as large as the body cap
// costs. The check reads each page back when it comes to report on it.

#include "web/charset_diagnosis.h"
#include "web/http_fetch.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace veltrane::sites {

struct LoggedFetch {
    HttpFetchRecord record; // its body left empty, unless the page could not be written out
    std::size_t pageBytes = 0;
    std::string pageFile;     // "" when the page stayed in the record
    CharsetDiagnosis charset; // of the page's bytes as they arrived

    // The page as the fetch returned it.
    [[nodiscard]] Text Page() const;
};

// How the check treats the site while a log watches it: its 网站编码, for the charset diagnosis,
// and its 请求间隔, kept after each request so that the next starts no sooner.
struct FetchLogSite {
    std::string charset; // UTF-8; "" when the profile names none
    std::chrono::milliseconds interval{0};
};

// Collects every request made while it lives; the pages go to files in `dir`.
class FetchLog {
public:
    explicit FetchLog(std::string dir, FetchLogSite site = {});
    ~FetchLog();
    FetchLog(const FetchLog&) = delete;
    FetchLog& operator=(const FetchLog&) = delete;

    std::vector<LoggedFetch> fetches;

private:
    void Keep(const HttpFetchRecord& fetch);

    std::string dir_;
    FetchLogSite site_;
};

} // namespace veltrane::sites
