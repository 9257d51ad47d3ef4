/*
 * Tests SitePaceGate, which decides for one site whether a request may start. WaitBeforeStart
 * returns zero to go now, a duration to wait, or no value when every concurrent place is taken.
 * Started and Finished must bracket each request so that the running count and the time of the
 * last start stay right, and PauseUntil holds every start until a given moment. The constructor
 * takes the site's pace (interval, limit) and a default concurrency, and the resulting limit lies
 * between one and kMaxConcurrentRequestsPerSite.
 */
#include "web/site_pace.h"

#include <gtest/gtest.h>

#include <chrono>

namespace veltrane {
namespace {

using namespace std::chrono_literals;
using Clock = SitePaceGate::Clock;

// A fixed instant an hour past the clock's zero; every test counts from it instead of the real
// clock.
const Clock::time_point kStart = Clock::time_point() + 1h;

TEST(SitePace, NoPaceLetsRequestsStartUpToTheDefaultAtOnce) {
    SitePaceGate gate({}, 2);
    EXPECT_EQ(gate.MaxConcurrent(), 2);
    EXPECT_EQ(gate.WaitBeforeStart(kStart), Clock::duration::zero());
    gate.Started(kStart);
    EXPECT_EQ(gate.WaitBeforeStart(kStart), Clock::duration::zero());
    gate.Started(kStart);
    EXPECT_FALSE(gate.WaitBeforeStart(kStart).has_value()); // both places taken
    gate.Finished();
    EXPECT_EQ(gate.WaitBeforeStart(kStart), Clock::duration::zero());
}

TEST(SitePace, TheIntervalSpacesTheStarts) {
    SitePaceGate gate({200ms, 4}, 2);
    EXPECT_EQ(gate.MaxConcurrent(), 4); // the site's own limit wins over the default
    EXPECT_EQ(gate.WaitBeforeStart(kStart), Clock::duration::zero());
    gate.Started(kStart);
    // The interval counts from the last start: 200 ms minus the 50 ms gone leaves 150 ms.
    EXPECT_EQ(gate.WaitBeforeStart(kStart + 50ms), Clock::duration(150ms));
    EXPECT_EQ(gate.WaitBeforeStart(kStart + 200ms), Clock::duration::zero());
    gate.Finished(); // an ended request does not shorten the interval
    // The last start is still kStart, so at 100 ms after it, 100 ms of the 200 ms remain.
    EXPECT_EQ(gate.WaitBeforeStart(kStart + 100ms), Clock::duration(100ms));
}

TEST(SitePace, APauseHoldsEveryStartAndIsNeverShortened) {
    SitePaceGate gate({10ms, 0}, 3);
    gate.PauseUntil(kStart + 30s);
    EXPECT_EQ(gate.WaitBeforeStart(kStart), Clock::duration(30s));
    gate.PauseUntil(kStart + 5s);
    // A later PauseUntil with an earlier end leaves the 30 s pause in place.
    EXPECT_EQ(gate.WaitBeforeStart(kStart), Clock::duration(30s));
    EXPECT_EQ(gate.WaitBeforeStart(kStart + 31s), Clock::duration::zero());
}

TEST(SitePace, NonsenseLimitsStillLetOneRequestThrough) {
    // A negative interval reads as zero, and a limit of -3 with a default of 0 still gives one
    // place.
    SitePaceGate gate({-5ms, -3}, 0);
    EXPECT_EQ(gate.MaxConcurrent(), 1);
    EXPECT_EQ(gate.Interval(), 0ms);
    gate.Finished(); // more ends than starts
    EXPECT_EQ(gate.Running(), 0);
}

TEST(SitePace, NoLimitPassesTheCeilingPerSite) {
    // Both 9 and 600000 come out as kMaxConcurrentRequestsPerSite, and so does a default of 50
    // when the site sets no limit.
    for (const int asked : {9, 600000}) {
        SitePaceGate gate({0ms, asked}, 2);
        EXPECT_EQ(gate.MaxConcurrent(), kMaxConcurrentRequestsPerSite) << asked;
    }
    SitePaceGate byDefault({}, 50);
    EXPECT_EQ(byDefault.MaxConcurrent(), kMaxConcurrentRequestsPerSite);
}

} // namespace
} // namespace veltrane
