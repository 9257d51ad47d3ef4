#include "web/body_gatherer.h"
#include "web/pending_events.h"

#include <gtest/gtest.h>

#include <vector>

namespace veltrane {
namespace {

TEST(BodyGatherer, EventsRunBeforeEveryReadOfAtMost512Bytes) {
    BodyGatherer gatherer(1u << 20);
    std::vector<std::size_t> readBeforeEachCall;
    SetPendingEventsHook([&] { readBeforeEachCall.push_back(gatherer.ReadBytes()); });

    EXPECT_EQ(gatherer.Receive(std::string(1300, 'a')), 1300u);
    EXPECT_TRUE(readBeforeEachCall.empty()); // receiving runs inside the transport: no events
    gatherer.Drain();
    EXPECT_EQ(readBeforeEachCall, (std::vector<std::size_t>{0, 512, 1024}));
    EXPECT_EQ(gatherer.ReadBytes(), 1300u);

    EXPECT_EQ(gatherer.Receive("bc"), 2u);
    gatherer.Finish(); // the last bytes, then the read that finds the end
    EXPECT_EQ(readBeforeEachCall, (std::vector<std::size_t>{0, 512, 1024, 1300, 1302}));
    EXPECT_EQ(gatherer.Body(), std::string(1300, 'a') + "bc");
    SetPendingEventsHook(nullptr);
}

TEST(BodyGatherer, StopsTakingBytesAtTheCap) {
    BodyGatherer gatherer(10);
    EXPECT_EQ(gatherer.Receive("123456"), 6u);
    EXPECT_EQ(gatherer.Receive("7890abc"), 4u);
    EXPECT_EQ(gatherer.Receive("x"), 0u);
    gatherer.Finish();
    EXPECT_EQ(gatherer.TakeBody(), "1234567890");
}

TEST(PendingEvents, AHookMayReplaceItselfWhileItRuns) {
    int first = 0;
    int second = 0;
    SetPendingEventsHook([&] {
        ++first;
        SetPendingEventsHook([&] { ++second; });
        ++first; // still running after the function that holds it was replaced
    });
    ProcessPendingEvents();
    ProcessPendingEvents();
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 1);
    SetPendingEventsHook(nullptr);
    ProcessPendingEvents(); // no hook: nothing happens
    EXPECT_EQ(second, 1);
}

} // namespace
} // namespace veltrane
