#include "reading/book/read_ahead.h"

#include "web/pending_events.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace veltrane {
namespace {

// While a chapter is waited for, the pending window events are dispatched at least this often.
constexpr int kWaitTickMs = 10;

std::size_t TextBytes(const ChapterText& chapter) {
    return chapter.title.size() + chapter.body.size();
}

// The site's own pace, never more requests at once than reading ahead takes.
SitePace ReadAheadPace(const SiteProfile& profile) {
    SitePace pace = SitePaceOf(profile);
    if (pace.maxConcurrent > kReadAheadRequestsAtOnce)
        pace.maxConcurrent = kReadAheadRequestsAtOnce;
    return pace;
}

} // namespace

ReadAhead::ReadAhead() = default;
ReadAhead::~ReadAhead() = default;

void ReadAhead::SetChapters(int chapters) {
    chapters_ = std::clamp(chapters, 0, kMaxReadAheadChapters);
    if (chapters_ == 0)
        Drop();
}

void ReadAhead::Drop() {
    if (fetcher_)
        fetcher_->CancelAll();
    entries_.clear();
    priority_.clear();
    toRead_.clear();
    profile_.reset();
}

ReadAhead::Entry* ReadAhead::Find(const Text& url, unsigned serial) {
    const auto it = entries_.find(url);
    return it != entries_.end() && it->second.serial == serial ? &it->second : nullptr;
}

void ReadAhead::Forget(const Text& url) {
    const auto it = entries_.find(url);
    if (it == entries_.end())
        return;
    if (it->second.request != 0 && fetcher_)
        fetcher_->Cancel(it->second.request);
    entries_.erase(it);
}

std::optional<ChapterText> ReadAhead::Await(const Text& url, const SiteProfile& profile,
                                            std::string* timedOut) {
    const auto it = entries_.find(url);
    if (it == entries_.end() || *it->second.profile != profile) {
        // The display fetches it itself now: reading it ahead later would ask twice.
        toRead_.erase(std::remove(toRead_.begin(), toRead_.end(), url), toRead_.end());
        return std::nullopt;
    }
    const unsigned serial = it->second.serial;
    // Answers come through the event loop; the window's events run as they do while a page is
    // fetched, so a key pressed meanwhile is handled.
    QTimer tick;
    tick.start(kWaitTickMs);
    for (const Entry* e = Find(url, serial); e && !e->ready; e = Find(url, serial)) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        ProcessPendingEvents();
    }
    const Entry* e = Find(url, serial);
    if (!e || !e->ready) {
        if (timedOut && lastTimedOutUrl_ == url)
            *timedOut = lastTimeOut_;
        return std::nullopt;
    }
    return e->chapter;
}

std::optional<ChapterText> ReadAhead::Ready(const Text& url) const {
    const auto it = entries_.find(url);
    if (it == entries_.end() || !it->second.ready)
        return std::nullopt;
    return it->second.chapter;
}

void ReadAhead::Plan(const SiteProfile& profile, const Text& shown, const ChapterText& chapter,
                     const std::vector<Text>& wanted) {
    if (chapters_ == 0)
        return;
    if (!profile_ || *profile_ != profile)
        profile_ = std::make_shared<const SiteProfile>(profile);
    priority_.assign(1, shown);
    for (const Text& url : wanted)
        if (static_cast<int>(priority_.size()) < kMaxCachedChapters &&
            std::find(priority_.begin(), priority_.end(), url) == priority_.end())
            priority_.push_back(url);
    // Off the course, or cut with another profile: let go.
    for (auto it = entries_.begin(); it != entries_.end();) {
        const bool onCourse =
            std::find(priority_.begin(), priority_.end(), it->first) != priority_.end();
        if (onCourse && *it->second.profile == *profile_) {
            ++it;
            continue;
        }
        if (it->second.request != 0 && fetcher_)
            fetcher_->Cancel(it->second.request);
        it = entries_.erase(it);
    }
    // The chapter as just shown replaces an older copy; a failed fetch is no chapter to keep,
    // and the next display of it asks the site again.
    // An entry keeps its serial: a display still waiting for it finds it.
    if (!(chapter == ChapterText{})) {
        Entry& e = entries_[shown];
        if (e.request != 0 && fetcher_)
            fetcher_->Cancel(e.request);
        e = Entry{profile_, e.serial != 0 ? e.serial : ++lastSerial_, true, chapter, 0};
    }
    toRead_.clear();
    for (std::size_t k = 1; k < priority_.size(); ++k)
        if (!entries_.count(priority_[k]))
            toRead_.push_back(priority_[k]);
    KeepWithinBytes();
    StartMore();
}

void ReadAhead::StartMore() {
    while (OnItsWay() < kReadAheadRequestsAtOnce && !toRead_.empty()) {
        const Text url = toRead_.front();
        toRead_.pop_front();
        if (entries_.count(url))
            continue;
        if (!fetcher_)
            fetcher_ = std::make_unique<MultiFetcher>(kReadAheadRequestsAtOnce);
        fetcher_->SetSitePace(ReadAheadPace(*profile_));
        const unsigned serial = ++lastSerial_;
        entries_[url] = Entry{profile_, serial, false, {}, 0};
        RequestPage(url, serial, std::make_shared<ChapterPages>(*profile_, url), url);
    }
}

void ReadAhead::RequestPage(const Text& url, unsigned serial, std::shared_ptr<ChapterPages> pages,
                            const Text& pageUrl) {
    Entry* e = Find(url, serial);
    e->request = fetcher_->Get(
        pageUrl,
        [this, url, serial, pages](const FetchOutcome& outcome) {
            OnPage(url, serial, pages, outcome);
        },
        UndeclaredPageCharset(*e->profile));
}

void ReadAhead::OnPage(const Text& url, unsigned serial, const std::shared_ptr<ChapterPages>& pages,
                       const FetchOutcome& outcome) {
    Entry* e = Find(url, serial);
    if (!e)
        return;
    e->request = 0;
    // An empty page is what a failed fetch gives the display: the display asks again itself,
    // unless the fetch ran out of time, which asking again would only repeat.
    if (!outcome.ok || outcome.page.empty()) {
        if (outcome.error.starts_with("timed out")) {
            lastTimedOutUrl_ = url;
            lastTimeOut_ = outcome.error;
        }
        Forget(url);
        StartMore();
        return;
    }
    // The cleaning patterns may dispatch window events, and a display run there may change the
    // course: the entry is looked up afresh.
    const Text next = pages->Add(outcome.page);
    e = Find(url, serial);
    if (!e)
        return;
    // Pages are counted as they arrive: a chapter that alone passes the bound would be let go
    // once complete, so it is let go now, before more of it is asked for. A turn to it fetches
    // it as a display always has.
    if (TextBytes(pages->Chapter()) > kMaxCachedTextBytes) {
        Forget(url);
        StartMore();
        return;
    }
    if (!next.empty())
        return RequestPage(url, serial, pages, next);
    e->chapter = std::move(*pages).Chapter();
    e->ready = true;
    KeepWithinBytes();
    StartMore();
}

// The least wanted chapters go first; a chapter past the bound on its own goes too.
void ReadAhead::KeepWithinBytes() {
    std::size_t bytes = HeldBytes();
    for (auto url = priority_.rbegin(); bytes > kMaxCachedTextBytes && url != priority_.rend();
         ++url) {
        const auto it = entries_.find(*url);
        if (it == entries_.end() || !it->second.ready)
            continue;
        bytes -= TextBytes(it->second.chapter);
        entries_.erase(it);
    }
}

int ReadAhead::Held() const {
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(),
                                          [](const auto& e) { return e.second.ready; }));
}

int ReadAhead::OnItsWay() const {
    return static_cast<int>(entries_.size()) - Held();
}

std::vector<Text> ReadAhead::Addresses() const {
    std::vector<Text> addresses;
    for (const auto& [url, e] : entries_)
        addresses.push_back(url);
    return addresses;
}

std::size_t ReadAhead::HeldBytes() const {
    std::size_t bytes = 0;
    for (const auto& [url, e] : entries_)
        if (e.ready)
            bytes += TextBytes(e.chapter);
    return bytes;
}

} // namespace veltrane
