#include "reading/search/all_sites_requests.h"

#include "reading/search/one_site_search.h"
#include "reading/search/search_request.h"
#include "store/record_set_store.h"
#include "text/codepage.h"
#include "web/multi_fetch.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <utility>

namespace veltrane {
namespace {

// The search's four patterns: one that does not compile makes the site's search fail, where the
// one-site search would quietly find nothing.
std::string BrokenPattern(const SiteProfile& profile) {
    static const Text SiteProfile::*const kSearchPatterns[] = {
        &SiteProfile::authorPattern, &SiteProfile::bookIdPattern, &SiteProfile::bookSubIdPattern,
        &SiteProfile::bookNamePattern};
    for (const SiteProfileField& field : kSiteProfileFields) {
        if (std::find(std::begin(kSearchPatterns), std::end(kSearchPatterns), field.member) ==
            std::end(kSearchPatterns))
            continue;
        const std::string problem = SiteProfileFieldProblem(field, profile.*field.member);
        if (!problem.empty())
            return std::string(field.name) + ": " + problem;
    }
    return {};
}

int OpenableBooks(const SearchResults& found) {
    int books = 0;
    for (int row = 0; row < static_cast<int>(found.rows.size()); ++row)
        books += found.Book(row) ? 1 : 0;
    return books;
}

} // namespace

std::string OutcomeWords(const SiteSearchOutcome& outcome) {
    switch (outcome.kind) {
    case SiteSearchOutcome::Kind::Found:
        return "found " + std::to_string(outcome.books) +
               (outcome.cut ? " (cut at " + std::to_string(kMaxResultsPerSite) + ")" : "");
    case SiteSearchOutcome::Kind::Nothing:
        return "nothing";
    case SiteSearchOutcome::Kind::Failed:
        return "failed: " + outcome.reason;
    case SiteSearchOutcome::Kind::TimedOut:
        return "timed out";
    }
    return {};
}

bool CutResults(SearchResults& found, std::size_t limit) {
    bool cut = false;
    const auto keep = [&](auto& list) {
        if (list.size() > limit) {
            list.resize(limit);
            cut = true;
        }
    };
    keep(found.rows);
    keep(found.bookIds);
    keep(found.bookSubIds);
    return cut;
}

struct AllSitesSearch::Impl {
    struct Site {
        SiteProfile profile;
        MultiFetcher::RequestId request = 0;
        QTimer* deadline = nullptr;
        bool started = false;
        bool done = false;
    };

    AllSitesSearch* owner;
    Text keyword;
    SiteDone siteDone;
    AllDone allDone;
    AllSitesSearchLimits limits;
    std::vector<Site> sites;
    std::unique_ptr<MultiFetcher> fetcher;
    int running = 0;
    int finished = 0;
    bool stopped = false;
    int callsOnStack = 0;  // calls of the search itself running now, nested ones included
    bool released = false; // let go of while one of its calls ran: it goes once they return

    // Held by every call that the event loop makes into the search.
    class InCall {
    public:
        explicit InCall(Impl& impl) : impl_(impl), alive_(impl.owner) { ++impl_.callsOnStack; }
        ~InCall() {
            if (alive_ && --impl_.callsOnStack == 0 && impl_.released)
                impl_.owner->deleteLater();
        }
        InCall(const InCall&) = delete;
        InCall& operator=(const InCall&) = delete;

    private:
        Impl& impl_;
        QPointer<AllSitesSearch> alive_;
    };

    Impl(AllSitesSearch* q, std::vector<SiteProfile> profiles, Text key, SiteDone one, AllDone all,
         AllSitesSearchLimits l)
        : owner(q), keyword(std::move(key)), siteDone(std::move(one)), allDone(std::move(all)),
          limits(l) {
        for (SiteProfile& profile : profiles)
            sites.push_back({std::move(profile)});
    }

    void StartMore() {
        for (int i = 0; i < static_cast<int>(sites.size()) && running < limits.sitesAtOnce; ++i)
            if (!sites[static_cast<std::size_t>(i)].started)
                StartSite(i);
    }

    void StartSite(int index) {
        Site& site = sites[static_cast<std::size_t>(index)];
        site.started = true;
        ++running;
        site.deadline = new QTimer(owner);
        site.deadline->setSingleShot(true);
        QObject::connect(site.deadline, &QTimer::timeout, owner, [this, index] {
            const InCall call(*this);
            fetcher->Cancel(sites[static_cast<std::size_t>(index)].request);
            SiteSearchOutcome outcome;
            outcome.kind = SiteSearchOutcome::Kind::TimedOut;
            End(index, outcome, {});
        });
        site.deadline->start(limits.siteDeadline);
        const SearchRequest request = BuildSearchRequest(site.profile, keyword);
        auto done = [this, index](const FetchOutcome& fetched) {
            const InCall call(*this);
            Answered(index, fetched);
        };
        const std::string charset = UndeclaredPageCharset(site.profile);
        site.request = request.method == "POST"
                           ? fetcher->Post(request.url, request.body.value_or(Text()),
                                           std::move(done), charset)
                           : fetcher->Get(request.url, std::move(done), charset);
    }

    // The profile is a copy: its patterns dispatch events, and nothing here may hold on to the
    // search's own state across them.
    void Answered(int index, const FetchOutcome& fetched) {
        const SiteProfile profile = sites[static_cast<std::size_t>(index)].profile;
        SiteSearchOutcome outcome;
        SearchResults found;
        if (!fetched.ok) {
            outcome.kind = SiteSearchOutcome::Kind::Failed;
            outcome.reason = fetched.error;
        } else if (std::string broken = BrokenPattern(profile); !broken.empty()) {
            outcome.kind = SiteSearchOutcome::Kind::Failed;
            outcome.reason = std::move(broken);
        } else {
            const auto cutStart = std::chrono::steady_clock::now();
            found = *CutSearchResults(fetched.page, {[&] { return profile; }, {}, {}});
            if (stopped)
                return;
            GiveBackCutTime(index, std::chrono::steady_clock::now() - cutStart);
            found.siteName = profile.siteName;
            outcome.cut = CutResults(found, kMaxResultsPerSite);
            outcome.books = OpenableBooks(found);
            outcome.kind = outcome.books > 0 ? SiteSearchOutcome::Kind::Found
                                             : SiteSearchOutcome::Kind::Nothing;
            // A pattern too slow for the answer is the site's failure, named: not "nothing".
            if (!found.stoppedPattern.empty()) {
                outcome.kind = SiteSearchOutcome::Kind::Failed;
                outcome.reason = found.stoppedPattern + " ran out of time or over its limits";
                found = {};
            }
        }
        End(index, outcome, found);
    }

    // The answer of site `cut` was cut on this thread for `spent`: the other sites' answers could
    // not be taken meanwhile, so their deadlines, counted from their own transfers, move on by
    // as much. A slow profile costs its own site the time, never the others.
    void GiveBackCutTime(int cut, std::chrono::steady_clock::duration spent) {
        const auto extra = std::chrono::ceil<std::chrono::milliseconds>(spent);
        for (int i = 0; i < static_cast<int>(sites.size()); ++i) {
            QTimer* deadline = sites[static_cast<std::size_t>(i)].deadline;
            if (i == cut || !deadline || !deadline->isActive())
                continue;
            deadline->start(std::chrono::milliseconds(deadline->remainingTime()) + extra);
        }
    }

    // The site is done: its deadline goes, the next site starts, and the outcome is handed on.
    // A callback may stop the search or let it go (Release); nothing here is touched after that.
    void End(int index, SiteSearchOutcome outcome, const SearchResults& found) {
        Site& site = sites[static_cast<std::size_t>(index)];
        if (site.done || stopped)
            return;
        site.done = true;
        site.deadline->stop();
        site.deadline->deleteLater();
        site.deadline = nullptr;
        --running;
        ++finished;
        outcome.siteName = site.profile.siteName;
        StartMore();
        const QPointer<AllSitesSearch> alive(owner);
        if (siteDone)
            siteDone(index, outcome, found);
        if (!alive || stopped)
            return;
        if (finished == static_cast<int>(sites.size())) {
            stopped = true;
            if (allDone)
                allDone();
        }
    }

    void Stop() {
        stopped = true;
        if (fetcher)
            fetcher->CancelAll();
        for (Site& site : sites)
            if (site.deadline) {
                site.deadline->stop();
                site.deadline->deleteLater();
                site.deadline = nullptr;
            }
    }
};

AllSitesSearch::AllSitesSearch(std::vector<SiteProfile> profiles, Text keyword, SiteDone siteDone,
                               AllDone allDone, AllSitesSearchLimits limits, QObject* parent)
    : QObject(parent),
      impl_(std::make_unique<Impl>(this, std::move(profiles), std::move(keyword),
                                   std::move(siteDone), std::move(allDone), limits)) {}

AllSitesSearch::~AllSitesSearch() {
    impl_->Stop();
}

void AllSitesSearch::Start() {
    if (impl_->fetcher)
        return;
    impl_->fetcher = std::make_unique<MultiFetcher>(impl_->limits.requestsPerHost);
    if (impl_->sites.empty()) {
        // Still from the event loop, as every other ending.
        QTimer::singleShot(0, this, [this] {
            const Impl::InCall call(*impl_);
            if (!impl_->stopped && impl_->allDone) {
                impl_->stopped = true;
                impl_->allDone();
            }
        });
        return;
    }
    impl_->StartMore();
}

void AllSitesSearch::Stop() {
    impl_->Stop();
}

void AllSitesSearch::Release(std::unique_ptr<AllSitesSearch> search) {
    if (!search)
        return;
    search->Stop();
    if (search->impl_->callsOnStack == 0)
        return; // nothing of it runs: it goes now
    search->impl_->released = true;
    (void)search.release(); // InCall deletes it once its outermost call returns
}

bool AllSitesSearch::IsRunning() const {
    return impl_->fetcher && !impl_->stopped;
}

int AllSitesSearch::SiteCount() const {
    return static_cast<int>(impl_->sites.size());
}

int AllSitesSearch::SitesDone() const {
    return impl_->finished;
}

EverySiteFound SearchEverySite(std::vector<SiteProfile> profiles, const Text& keyword,
                               AllSitesSearchLimits limits) {
    EverySiteFound found;
    found.outcomes.resize(profiles.size());
    QEventLoop loop;
    AllSitesSearch search(
        std::move(profiles), keyword,
        [&found](int site, const SiteSearchOutcome& outcome, const SearchResults& results) {
            found.outcomes[static_cast<std::size_t>(site)] = outcome;
            found.books.Add(site, results);
        },
        [&loop] { loop.quit(); }, limits);
    search.Start();
    loop.exec();
    return found;
}

} // namespace veltrane
