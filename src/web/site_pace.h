#pragma once
// How fast the reader may ask one site: at most `maxConcurrent` requests at once, each started at
// least `interval` after the one before, and none while the site has asked to be left alone (a
// 429 or 503 with Retry-After). A site that blocks readers asking too fast sets these in its
// profile; a pace of zero asks nothing.

#include <chrono>
#include <optional>

namespace veltrane {

// No site is asked more than this at once, whatever its profile says: a profile that asks for
// 600000 would otherwise open every request of an update check together.
inline constexpr int kMaxConcurrentRequestsPerSite = 8;

struct SitePace {
    std::chrono::milliseconds interval{0};
    int maxConcurrent = 0; // 0: the caller's own default; above kMaxConcurrentRequestsPerSite
                           // counts as that
};

// The state of one site's pace. The caller asks before each request and reports each start and
// end; the gate never sleeps, it says how long to wait.
class SitePaceGate {
public:
    using Clock = std::chrono::steady_clock;

    // `defaultConcurrent` applies when the pace sets no limit of its own.
    SitePaceGate(SitePace pace, int defaultConcurrent);

    // Zero: a request may start at `now`. A positive time: not before then (the interval or a
    // pause). Nothing: as many requests as allowed are running; wait for one to end.
    [[nodiscard]] std::optional<Clock::duration> WaitBeforeStart(Clock::time_point now) const;
    // A new pace for the requests still to start; what runs and when the last one started stay.
    void SetPace(SitePace pace, int defaultConcurrent);
    void Started(Clock::time_point now);
    // A request to the site started at `at` by some other fetcher: the interval counts from it
    // too. Nothing runs the more for it.
    void StartedElsewhere(Clock::time_point at);
    void Finished();
    // The site asked to be left alone until `until` (a later pause never shortens an earlier one).
    void PauseUntil(Clock::time_point until);

    [[nodiscard]] int MaxConcurrent() const { return maxConcurrent_; }
    [[nodiscard]] std::chrono::milliseconds Interval() const { return interval_; }
    [[nodiscard]] int Running() const { return running_; }

private:
    std::chrono::milliseconds interval_{0};
    int maxConcurrent_ = 1;
    int running_ = 0;
    std::optional<Clock::time_point> lastStart_;
    Clock::time_point pausedUntil_{};
};

} // namespace veltrane
