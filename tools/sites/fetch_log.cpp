/*
 * A FetchLog installs itself as the process's HTTP fetch observer for as long as it lives. Each
 * fetch is recorded without its body, its page written to a numbered file in the log's directory,
 * with the charset diagnosis made from the raw head. LoggedFetch::Page reads the page back, or
 * returns the in-memory body when the write failed.
 */
#include "fetch_log.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>

namespace veltrane::sites {
namespace {

// Names stay unique across the logs of one check, which share a directory.
std::string NextPageFile(const std::string& dir) {
    // Shared by every FetchLog in the process, so a later log in the same directory cannot
    // overwrite an earlier log's files.
    static std::atomic<unsigned> pages{0};
    return dir + "/page-" + std::to_string(++pages) + ".txt";
}

bool WriteWhole(const std::string& file, const Text& page) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(page.data(), static_cast<std::streamsize>(page.size()));
    out.close();
    // Checked after close, so a failed final flush counts as a failed write.
    return !out.fail();
}

} // namespace

Text LoggedFetch::Page() const {
    if (pageFile.empty())
        return record.body;
    std::ifstream in(pageFile, std::ios::binary);
    Text page;
    page.resize(pageBytes);
    in.read(page.data(), static_cast<std::streamsize>(pageBytes));
    // A file shorter than expected gives a shorter page rather than trailing zero bytes.
    page.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return page;
}

FetchLog::FetchLog(std::string dir, FetchLogSite site)
    : dir_(std::move(dir)), site_(std::move(site)) {
    SetHttpFetchObserver([this](const HttpFetchRecord& fetch) { Keep(fetch); });
}

FetchLog::~FetchLog() {
    // Cleared so the fetch code no longer calls into a destroyed log.
    SetHttpFetchObserver({});
}

void FetchLog::Keep(const HttpFetchRecord& fetch) {
    // The body and the raw head are left out of the record; the raw head is used only for the
    // diagnosis below.
    LoggedFetch logged{HttpFetchRecord{fetch.url,
                                       fetch.method,
                                       fetch.status,
                                       {},
                                       fetch.error,
                                       fetch.elapsed,
                                       fetch.finalUrl,
                                       fetch.contentType,
                                       fetch.retryAfter,
                                       {}},
                       fetch.body.size(), NextPageFile(dir_),
                       DiagnoseCharset(fetch.contentType, fetch.rawHead, site_.charset)};
    // A page that cannot be written out (a full disk) is kept in memory instead: the report
    // must not lose it.
    if (!WriteWhole(logged.pageFile, fetch.body)) {
        logged.pageFile.clear();
        logged.record.body = fetch.body;
    }
    fetches.push_back(std::move(logged));
    // Runs inside the observer, so it delays the reader's next request by the site's interval.
    if (site_.interval.count() > 0)
        std::this_thread::sleep_for(site_.interval);
}

} // namespace veltrane::sites
