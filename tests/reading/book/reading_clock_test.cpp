// Reading time over a real reading_time.db with a clock the test moves: only time near the
// reader's input (or while reading aloud runs) counts, only while a chapter is shown, per book and
// day, and two windows on one data directory do not count the same minute twice.

#include "reading/book/reading_clock.h"

#include "support/temp_dir.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace veltrane::test {
namespace {

const TimedBook kBook{"星海归途", "某人"};
constexpr long long kSecond = 1000;

class ReadingClockTest : public ::testing::Test {
protected:
    // Noon of a fixed local day, so no tick crosses midnight.
    long long now = QDateTime(QDate(2026, 12, 1), QTime(12, 0)).toMSecsSinceEpoch();
    TempDir dir;
    std::string File() const { return dir.File("reading_time.db"); }
    ReadingClock::Now Clock() {
        return [this] { return now; };
    }
    // Moves on `seconds`, ticking every 5 s as the window does.
    void Pass(ReadingClock& clock, int seconds, const std::optional<TimedBook>& shown = kBook) {
        for (int s = 0; s < seconds; s += 5) {
            now += 5 * kSecond;
            clock.Tick(shown);
        }
    }
    long long Counted() {
        ReadingTimeStore store;
        EXPECT_TRUE(store.Open(File()));
        long long ms = 0;
        for (const BookReadingTime& book : store.Books())
            ms += book.ms;
        return ms;
    }
};

TEST_F(ReadingClockTest, IdleTimeIsNotCounted) {
    ReadingClock clock(File(), Clock()); // starting the window is input
    Pass(clock, 300);
    EXPECT_EQ(Counted(), 60 * kSecond);
    // Back after four idle minutes: a key, then 20 s, then idle again.
    clock.NoteInput();
    Pass(clock, 20);
    clock.NoteInput();
    Pass(clock, 200);
    EXPECT_EQ(Counted(), (60 + 20 + 60) * kSecond);
}

TEST_F(ReadingClockTest, OnlyAShownChapterCounts) {
    ReadingClock clock(File(), Clock());
    Pass(clock, 30, std::nullopt); // the start page
    clock.NoteInput();
    Pass(clock, 30);
    EXPECT_EQ(Counted(), 30 * kSecond);
}

TEST_F(ReadingClockTest, ReadingAloudCountsWithoutInput) {
    ReadingClock clock(File(), Clock());
    Pass(clock, 120);
    clock.SetListening(true);
    Pass(clock, 600);
    clock.SetListening(false);
    Pass(clock, 120);
    // 60 s after the start's input, then the ten minutes of listening; nothing after.
    EXPECT_EQ(Counted(), (60 + 600) * kSecond);
}

TEST_F(ReadingClockTest, TwoWindowsOnOneDirectoryCountOnce) {
    ReadingClock first(File(), Clock());
    ReadingClock second(File(), Clock());
    for (int s = 0; s < 40; s += 5) {
        now += 5 * kSecond;
        first.Tick(kBook);
        second.Tick(kBook);
    }
    EXPECT_EQ(Counted(), 40 * kSecond);
    // The second window's book read while the first one idles: counted once, for that book.
    second.NoteInput();
    first.NoteInput();
    for (int s = 0; s < 20; s += 5) {
        now += 5 * kSecond;
        first.Tick(kBook);
        second.Tick(TimedBook{"别的书", "别人"});
    }
    EXPECT_EQ(Counted(), 60 * kSecond);
}

TEST_F(ReadingClockTest, KeptPerBookAndDay) {
    ReadingClock clock(File(), Clock());
    Pass(clock, 30);
    clock.NoteInput();
    // Another book, then away: its time runs until 60 s after the last input.
    Pass(clock, 120, TimedBook{"别的书", "别人"});
    now += 24 * 3600 * kSecond; // the next day, the first book again (from any site)
    clock.NoteInput();
    clock.Tick(kBook); // the night away is not counted
    Pass(clock, 15);
    ReadingTimeStore store;
    ASSERT_TRUE(store.Open(File()));
    EXPECT_EQ(store.Books(), (std::vector<BookReadingTime>{{"别的书", "别人", 60 * kSecond},
                                                           {"星海归途", "某人", 45 * kSecond}}));
    EXPECT_EQ(
        store.Days("2026-12-01", "2026-12-02"),
        (std::vector<DayReadingTime>{{"2026-12-01", 90 * kSecond}, {"2026-12-02", 15 * kSecond}}));
}

} // namespace
} // namespace veltrane::test
