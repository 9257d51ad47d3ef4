#pragma once
// One keyword searched on every site at once. The requests run through one MultiFetcher on the
// caller's thread: a few sites at a time, a few requests at a time to one host, each site with
// its own deadline counted from its start. Each site's answer is cut with its profile as soon as
// it arrives and handed on with its outcome; Stop ends everything at once, and nothing is handed
// on after it.
//
//     AllSitesSearch search(profiles, keyword, onSite, onDone);
//     search.Start();

#include "reading/search/merged_books.h"
#include "reading/search/search_results.h"
#include "reading/site/site_profile.h"
#include "text/text.h"

#include <QObject>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace veltrane {

inline constexpr int kMaxSitesSearchedAtOnce = 8;
inline constexpr int kMaxSearchRequestsPerHost = 2;
inline constexpr std::chrono::milliseconds kSiteSearchDeadline{15000};
inline constexpr std::size_t kMaxResultsPerSite = 500;

// How one site's search ended.
struct SiteSearchOutcome {
    enum class Kind { Found, Nothing, Failed, TimedOut };
    Text siteName;
    Kind kind = Kind::Nothing;
    int books = 0;      // the books that can be opened, after the cut
    bool cut = false;   // the answer listed more than kMaxResultsPerSite; the rest is dropped
    std::string reason; // why it failed, in English
};

// "found 12", "found 500 (cut at 500)", "nothing", "failed: <reason>", "timed out".
[[nodiscard]] std::string OutcomeWords(const SiteSearchOutcome& outcome);

struct AllSitesSearchLimits {
    int sitesAtOnce = kMaxSitesSearchedAtOnce;
    int requestsPerHost = kMaxSearchRequestsPerHost;
    std::chrono::milliseconds siteDeadline = kSiteSearchDeadline;
};

// Keeps at most `limit` results of a site's answer: rows, ids and sub-ids alike. True when it
// held more.
bool CutResults(SearchResults& found, std::size_t limit);

class AllSitesSearch : public QObject {
    Q_OBJECT
public:
    // `site` is the site's place in `profiles` (the chooser's order); `found` is empty unless the
    // outcome is Found or Nothing.
    using SiteDone =
        std::function<void(int site, const SiteSearchOutcome& outcome, const SearchResults& found)>;
    using AllDone = std::function<void()>;

    AllSitesSearch(std::vector<SiteProfile> profiles, Text keyword, SiteDone siteDone,
                   AllDone allDone, AllSitesSearchLimits limits = {}, QObject* parent = nullptr);
    ~AllSitesSearch() override;

    // Sends the first sites' requests; every callback runs later, from the event loop.
    void Start();
    // Drops every request; no callback runs afterwards.
    void Stop();
    // Stops `search` and lets it go. It is deleted at once when none of its own calls is on the
    // stack, else once the outermost of them has returned: a callback (or an event dispatched
    // from inside a slow pattern of its own) may let go of the search that called it.
    static void Release(std::unique_ptr<AllSitesSearch> search);
    [[nodiscard]] bool IsRunning() const;
    [[nodiscard]] int SiteCount() const;
    [[nodiscard]] int SitesDone() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// What a whole search over every site found: each site's outcome in the profiles' order, and the
// books merged.
struct EverySiteFound {
    std::vector<SiteSearchOutcome> outcomes;
    MergedBooks books;
};

// Searches every profile's site on an event loop of its own, to the end (for the command line).
[[nodiscard]] EverySiteFound SearchEverySite(std::vector<SiteProfile> profiles, const Text& keyword,
                                             AllSitesSearchLimits limits = {});

} // namespace veltrane
