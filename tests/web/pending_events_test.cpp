#include "web/pending_events.h"

#include <gtest/gtest.h>

#include <chrono>

namespace veltrane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(AtMostEvery, RunsAtOnceThenSkipsCallsWithinTheInterval) {
    Clock::time_point t{};
    int runs = 0;
    const auto hook = AtMostEvery(
        1ms, [&] { ++runs; }, [&] { return t; });
    const struct {
        Clock::duration advance;
        int runsAfter;
    } calls[] = {
        {0us, 1},    // the first call always dispatches
        {0us, 1},    // at once again: skipped
        {999us, 1},  // still within the interval of the last run
        {1us, 2},    // a full interval after the last run
        {400us, 2},  //
        {5ms, 3},    // a long quiet spell: one run, not one per interval missed
        {999us, 3},  //
        {1001us, 4}, //
    };
    for (const auto& call : calls) {
        t += call.advance;
        hook();
        EXPECT_EQ(runs, call.runsAfter) << "at " << t.time_since_epoch().count() << " ns";
    }
}

TEST(AtMostEvery, ANestedCallFromInsideTheDispatchIsThrottledToo) {
    Clock::time_point t{};
    int runs = 0;
    std::function<void()> hook;
    hook = AtMostEvery(
        1ms,
        [&] {
            ++runs;
            hook(); // a handler that starts another fetch, at the same moment
        },
        [&] { return t; });
    hook();
    EXPECT_EQ(runs, 1);
    t += 2ms;
    hook();
    EXPECT_EQ(runs, 2);
}

} // namespace
} // namespace veltrane
