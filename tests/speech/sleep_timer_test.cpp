// The sleep timer's decisions between sentences, on a clock the test moves.

#include "speech/sleep_timer.h"

#include <gtest/gtest.h>

namespace veltrane::test {
namespace {

using namespace std::chrono_literals;

// A clock the test moves by hand. Source hands the timer a lambda that reads `now` through `this`,
// so every later change to `now` is seen by the timer, and the FakeClock must outlive it.
struct FakeClock {
    std::chrono::steady_clock::time_point now{};
    SleepTimer::Clock Source() {
        return [this] { return now; };
    }
};

TEST(SleepTimer, MinutesStopTheFirstSentenceAfterTheTime) {
    const std::pair<SleepChoice, std::chrono::minutes> cases[] = {
        {SleepChoice::Minutes15, 15min},
        {SleepChoice::Minutes30, 30min},
        {SleepChoice::Minutes60, 60min},
        {SleepChoice::Minutes90, 90min},
    };
    for (const auto& [choice, minutes] : cases) {
        SCOPED_TRACE(SleepChoiceName(choice));
        FakeClock clock;
        SleepTimer timer(clock.Source());
        timer.Set(choice);
        // The clock stands one second short of the limit. Neither a sentence boundary nor a
        // chapter end may stop it yet.
        clock.now += minutes - 1s;
        EXPECT_FALSE(timer.StopBeforeNextSentence());
        timer.ChapterEnded(); // chapters do not count for a time
        EXPECT_FALSE(timer.StopBeforeNextSentence());
        // Exactly at the limit, for example 15min for Minutes15, the timer stops before the next
        // sentence.
        clock.now += 1s;
        EXPECT_TRUE(timer.StopBeforeNextSentence());
    }
}

TEST(SleepTimer, ChaptersStopAfterTheirCount) {
    const std::pair<SleepChoice, int> cases[] = {
        {SleepChoice::EndOfChapter, 1}, {SleepChoice::Chapters, 1}, {SleepChoice::Chapters, 3}};
    // EndOfChapter and Chapters with a count of 1 behave alike. Before each of the `chapters`
    // ends, the timer must not stop. Moving the clock a day each time shows elapsed time plays no
    // part.
    for (const auto& [choice, chapters] : cases) {
        SCOPED_TRACE(chapters);
        FakeClock clock;
        SleepTimer timer(clock.Source());
        timer.Set(choice, chapters);
        for (int ended = 0; ended < chapters; ++ended) {
            EXPECT_FALSE(timer.StopBeforeNextSentence());
            clock.now += 24h; // time does not count for chapters
            timer.ChapterEnded();
        }
        EXPECT_TRUE(timer.StopBeforeNextSentence());
    }
}

TEST(SleepTimer, OffNeverStopsAndSettingAgainCountsAfresh) {
    // A freshly made timer is off: a chapter end and a whole day pass without a stop.
    FakeClock clock;
    SleepTimer timer(clock.Source());
    timer.ChapterEnded();
    clock.now += 24h;
    EXPECT_FALSE(timer.StopBeforeNextSentence());
    // The chapter that ended before Set does not count, so EndOfChapter needs one more
    // ChapterEnded before it stops.
    timer.Set(SleepChoice::EndOfChapter);
    EXPECT_FALSE(timer.StopBeforeNextSentence()) << "a chapter ended before the timer was set";
    timer.ChapterEnded();
    EXPECT_TRUE(timer.StopBeforeNextSentence());
    // Setting Off clears a pending stop.
    timer.Set(SleepChoice::Off);
    EXPECT_FALSE(timer.StopBeforeNextSentence());
}

TEST(SleepTimer, ChoiceNamesGoBothWays) {
    // Each of the seven choices must come back from its own name.
    for (SleepChoice c :
         {SleepChoice::Off, SleepChoice::Minutes15, SleepChoice::Minutes30, SleepChoice::Minutes60,
          SleepChoice::Minutes90, SleepChoice::EndOfChapter, SleepChoice::Chapters})
        EXPECT_EQ(SleepChoiceFromName(SleepChoiceName(c)), c);
    // An unknown name falls back to Off rather than failing.
    EXPECT_EQ(SleepChoiceFromName("bogus"), SleepChoice::Off);
}

} // namespace
} // namespace veltrane::test
