#pragma once
// The chapters around the one on screen, read before the reader asks for them, so that a page
// turn needs no request. After each display the reader names the chapters it wants next; they are
// fetched in the background through the event loop, a few at a time, each cut and cleaned by the
// display's own code (ChapterPages) over all its pages. Everything else is let go: a move
// elsewhere drops what lies off the new way and stops its requests. Held in memory only, for the
// open book only, and bounded in chapters and in bytes.

#include "reading/site/chapter_cut.h"
#include "reading/site/site_profile.h"
#include "text/text.h"
#include "web/multi_fetch.h"

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veltrane {

// Chapters read ahead after each display, unless the reader chooses otherwise; 0 is off.
inline constexpr int kDefaultReadAheadChapters = 2;
inline constexpr int kMaxReadAheadChapters = 10;
// What is kept at most, the chapter on screen included.
inline constexpr int kMaxCachedChapters = 20;
inline constexpr std::size_t kMaxCachedTextBytes = 8u * 1024u * 1024u;
// Requests out at once for reading ahead: the site is asked politely, and the reader's own
// fetches keep their way clear.
inline constexpr int kReadAheadRequestsAtOnce = 2;

class ReadAhead {
public:
    ReadAhead();
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // How many chapters after the one shown are read, 0 to kMaxReadAheadChapters; 0 turns
    // reading ahead off and lets everything go.
    void SetChapters(int chapters);
    [[nodiscard]] int Chapters() const { return chapters_; }

    // The chapter read from `url` and cut with `profile`. One still on its way is waited for,
    // with the event loop and the pending window events running meanwhile. Nothing when it is
    // not here, its reading failed, or it was let go while waited for. When its reading ran out
    // of time, `timedOut` (when given) says so: the fetch's deadline is spent on it already.
    [[nodiscard]] std::optional<ChapterText> Await(const Text& url, const SiteProfile& profile,
                                                   std::string* timedOut = nullptr);
    // The chapter read from `url` when it is here already; never waits and changes nothing.
    [[nodiscard]] std::optional<ChapterText> Ready(const Text& url) const;
    // The course after a display: `shown` (the chapter on screen, kept when `chapter` is not
    // empty) and `wanted`, the addresses of the chapters to have, most wanted first. Whatever
    // else is held or on its way is let go; what is missing is read with `profile`.
    void Plan(const SiteProfile& profile, const Text& shown, const ChapterText& chapter,
              const std::vector<Text>& wanted);
    // Lets everything go and stops every request: another book opens.
    void Drop();

    // What is held now, for tests.
    [[nodiscard]] int Held() const;
    [[nodiscard]] int OnItsWay() const;
    [[nodiscard]] std::size_t HeldBytes() const;
    // The addresses of the chapters held or on their way.
    [[nodiscard]] std::vector<Text> Addresses() const;

private:
    struct Entry {
        std::shared_ptr<const SiteProfile> profile;
        unsigned serial = 0; // tells an answer for this entry from one for an entry let go
        bool ready = false;
        ChapterText chapter;
        MultiFetcher::RequestId request = 0; // of the page on its way, 0 when none
    };

    [[nodiscard]] Entry* Find(const Text& url, unsigned serial);
    void Forget(const Text& url);
    void StartMore();
    void RequestPage(const Text& url, unsigned serial, std::shared_ptr<ChapterPages> pages,
                     const Text& pageUrl);
    void OnPage(const Text& url, unsigned serial, const std::shared_ptr<ChapterPages>& pages,
                const FetchOutcome& outcome);
    void KeepWithinBytes();

    int chapters_ = 0;
    unsigned lastSerial_ = 0;
    std::shared_ptr<const SiteProfile> profile_; // of the current course
    std::map<Text, Entry> entries_;              // by chapter address
    std::vector<Text> priority_;                 // the course, most wanted first
    std::deque<Text> toRead_;                    // wanted and not asked for yet, in order
    Text lastTimedOutUrl_;                       // the last chapter whose reading timed out
    std::string lastTimeOut_;                    // and why
    std::unique_ptr<MultiFetcher> fetcher_;      // made at the first request; last to go
};

} // namespace veltrane
