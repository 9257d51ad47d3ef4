/*
 * The gate keeps, for one site, the number of requests running, the latest start it knows of and
 * the end of any pause. WaitBeforeStart combines these with the pace. Callers must pair each
 * Started with one Finished.
 */
#include "web/site_pace.h"

#include <algorithm>

namespace veltrane {

SitePaceGate::SitePaceGate(SitePace pace, int defaultConcurrent) {
    SetPace(pace, defaultConcurrent);
}

void SitePaceGate::SetPace(SitePace pace, int defaultConcurrent) {
    interval_ = std::max(pace.interval, std::chrono::milliseconds(0));
    // With a default of 3, a maxConcurrent of 0 gives 3 and one of 20 gives 8. A default of 0
    // still gives 1.
    maxConcurrent_ = std::clamp(pace.maxConcurrent > 0 ? pace.maxConcurrent : defaultConcurrent, 1,
                                kMaxConcurrentRequestsPerSite);
}

std::optional<SitePaceGate::Clock::duration>
SitePaceGate::WaitBeforeStart(Clock::time_point now) const {
    if (running_ >= maxConcurrent_)
        return std::nullopt;
    Clock::time_point earliest = pausedUntil_;
    if (lastStart_)
        earliest = std::max(earliest, *lastStart_ + interval_);
    // Example: with an interval of 500 ms, a last start at t and now at t+200 ms, the wait is 300
    // ms, unless a pause ends later.
    return std::max(earliest - now, Clock::duration::zero());
}

void SitePaceGate::Started(Clock::time_point now) {
    ++running_;
    lastStart_ = now;
}

void SitePaceGate::StartedElsewhere(Clock::time_point at) {
    lastStart_ = lastStart_ ? std::max(*lastStart_, at) : at;
}

void SitePaceGate::Finished() {
    running_ = std::max(0, running_ - 1);
}

void SitePaceGate::PauseUntil(Clock::time_point until) {
    pausedUntil_ = std::max(pausedUntil_, until);
}

} // namespace veltrane
