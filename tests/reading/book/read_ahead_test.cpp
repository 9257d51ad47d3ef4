// Reading ahead against a slow loopback site: requests are counted at the server, and what a
// display leaves (the page file, the bookmark, the selection, the messages) is compared with the
// same moves made without reading ahead.

#include "reading_fixture.h"

#include "reading/book/read_ahead.h"
#include "support/run_until.h"
#include "web/http_rules.h"

#include <QCoreApplication>

#include <algorithm>

namespace veltrane::test {
namespace {

using namespace std::chrono_literals;

std::string ChapterPath(const std::string& id, int k, const std::string& sub = "1") {
    return "/book/" + sub + "/" + id + "/c" + std::to_string(k) + ".html";
}

// The page file of chapter k of book `id` in the default font and colour.
Text ExpectedPage(const std::string& id, int k) {
    return "<html><body bgcolor=\"\"><h1>" + ChapterTitle(id, k) + ChapterBody(id, k) +
           "</h1></body></html>";
}

class ReadAheadTest : public ReadingTest {
protected:
    ReadAheadTest() {
        AddTestSite();
        UseSettings(0, 0);
    }

    // Every chapter page of the book answers after `stall`.
    void SlowChapters(const std::string& id, std::chrono::milliseconds stall,
                      const std::string& sub = "1") {
        for (int k = 0; k < 20; ++k)
            site.Slow(ChapterPath(id, k, sub), stall);
    }
    void WaitForReadAhead() {
        RunUntil([&] { return reader.ChaptersReadAhead().OnItsWay() == 0; });
    }
    // The event loop runs for `span` whatever happens: answers still on their way arrive.
    static void RunFor(std::chrono::milliseconds span) {
        const auto end = std::chrono::steady_clock::now() + span;
        RunUntil([&] { return std::chrono::steady_clock::now() >= end; });
    }
    std::vector<std::string> HeldPaths() const {
        std::vector<std::string> paths;
        for (const Text& url : reader.ChaptersReadAhead().Addresses())
            paths.push_back(url.substr(Base().size()));
        std::sort(paths.begin(), paths.end());
        return paths;
    }
    std::vector<std::string> Paths(const std::string& id, std::vector<int> chapters,
                                   const std::string& sub = "1") const {
        std::vector<std::string> paths;
        for (int k : chapters)
            paths.push_back(ChapterPath(id, k, sub));
        std::sort(paths.begin(), paths.end());
        return paths;
    }
};

TEST_F(ReadAheadTest, ATurnAfterTheReadAheadNeedsNoRequest) {
    reader.SetReadAheadChapters(2);
    SlowChapters("100", 150ms);
    OpenBook("100");
    WaitForReadAhead();
    EXPECT_EQ(HeldPaths(), Paths("100", {0, 1, 2}));
    const auto requestsBefore = site.Requests().size();
    reader.NextChapter();
    // Shown at once, with no request: the page, the lists and the session as a fetch leaves them.
    EXPECT_EQ(site.Requests().size(), requestsBefore);
    EXPECT_EQ(ShownPage(), ExpectedPage("100", 1));
    EXPECT_EQ(reader.Session().CurrentChapterIndex, 1);
    EXPECT_EQ(reader.Session().CurrentChapterTitle, ChapterTitle("100", 1));
    EXPECT_EQ(view.chapterList.SelectedRow(), 1);
    EXPECT_EQ(view.chapter.navigations.size(), 2u);
    // The course moved on: chapter 3 is read, 0 is kept for Left, nothing is asked twice.
    WaitForReadAhead();
    EXPECT_EQ(HeldPaths(), Paths("100", {0, 1, 2, 3}));
    reader.PreviousChapter();
    EXPECT_EQ(ShownPage(), ExpectedPage("100", 0));
    for (int k = 0; k <= 3; ++k)
        EXPECT_EQ(site.RequestsFor(ChapterPath("100", k)), 1) << k;
    EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(ReadAheadTest, ATurnDuringTheReadAheadWaitsForItWithNoSecondRequest) {
    reader.SetReadAheadChapters(3);
    SlowChapters("100", 400ms);
    OpenBook("100");
    ASSERT_EQ(reader.ChaptersReadAhead().OnItsWay(), 2); // two at once: 1 and 2; 3 waits
    reader.NextChapter();
    EXPECT_EQ(ShownPage(), ExpectedPage("100", 1));
    EXPECT_EQ(view.chapterList.SelectedRow(), 1);
    // Chapter 3 went out only when chapter 1 had come: the turns wait for each in turn.
    reader.NextChapter();
    reader.NextChapter();
    EXPECT_EQ(ShownPage(), ExpectedPage("100", 3));
    WaitForReadAhead();
    for (int k = 0; k <= 6; ++k)
        EXPECT_EQ(site.RequestsFor(ChapterPath("100", k)), 1) << k;
}

// Right pressed twice while the first turn waits: the displays run inside one another as they do
// while a page is fetched; each chapter is still asked for once, and the selection, the session
// and the page file agree at the end.
TEST_F(ReadAheadTest, TurnsPressedWhileATurnWaitsKeepTheDisplayRules) {
    reader.SetReadAheadChapters(2);
    SlowChapters("100", 300ms);
    OpenBook("100");
    const auto pressed = std::chrono::steady_clock::now();
    WhenDispatched({[&] { reader.NextChapter(); }, [&] { reader.NextChapter(); }},
                   [&] { return std::chrono::steady_clock::now() - pressed > 100ms; });
    reader.NextChapter();
    ASSERT_TRUE(PendingFired());
    const int shown = reader.Session().CurrentChapterIndex;
    EXPECT_EQ(view.chapterList.SelectedRow(), shown);
    EXPECT_EQ(ShownPage(), ExpectedPage("100", shown));
    WaitForReadAhead();
    // The chapters the turns waited for were asked for once. (Chapter 0, let go by the course of
    // the inner turn and wanted again by the outer one, may be read again.)
    for (int k = 1; k <= 2; ++k)
        EXPECT_EQ(site.RequestsFor(ChapterPath("100", k)), 1) << k;
}

// The next chapter never answers: its read-ahead runs out of time, and a turn that found it on
// its way waited for that. The turn does not ask again (a second whole deadline); the page says
// why it is blank.
TEST_F(ReadAheadTest, ATurnWaitingForAReadAheadThatTimesOutDoesNotAskAgain) {
    const std::chrono::milliseconds deadline = HttpDeadline();
    SetHttpDeadline(1500ms);
    reader.SetReadAheadChapters(1);
    site.Slow(ChapterPath("100", 1), 5s);
    OpenBook("100");
    ASSERT_EQ(reader.ChaptersReadAhead().OnItsWay(), 1);
    reader.NextChapter();
    SetHttpDeadline(deadline);
    EXPECT_EQ(site.RequestsFor(ChapterPath("100", 1)), 1);
    EXPECT_NE(Gb18030ToUtf8(ShownPage()).find("本章没有读到：timed out"), std::string::npos)
        << Gb18030ToUtf8(ShownPage());
    EXPECT_EQ(reader.Session().CurrentChapterIndex, 1);
}

TEST_F(ReadAheadTest, AFailedReadAheadIsForgottenAndTheTurnFetches) {
    reader.SetReadAheadChapters(2);
    site.Put(ChapterPath("100", 1), ""); // an empty answer: what a failed fetch gives
    OpenBook("100");
    WaitForReadAhead();
    EXPECT_EQ(HeldPaths(), Paths("100", {0, 2}));
    reader.NextChapter();
    EXPECT_EQ(site.RequestsFor(ChapterPath("100", 1)), 2);
    EXPECT_EQ(ShownPage(), "<html><body bgcolor=\"\"><h1></h1></body></html>");
    EXPECT_EQ(reader.Session().CurrentChapterIndex, 1);
    EXPECT_EQ(view.chapterList.SelectedRow(), 1);
}

TEST_F(ReadAheadTest, AnotherBookClearsTheCacheAndNoLateAnswerShows) {
    reader.SetReadAheadChapters(2);
    SlowChapters("100", 300ms);
    SlowChapters("200", 300ms, "2");
    OpenBook("100");
    WaitForReadAhead();
    reader.NextChapter();
    reader.NextChapter();
    reader.PreviousChapter();
    reader.NextChapter();
    reader.NextChapter(); // chapter 3, with 4 and 5 on their way
    ASSERT_GT(reader.ChaptersReadAhead().OnItsWay(), 0);
    OpenBook("200", "2");
    // Only the new book is held or on its way.
    EXPECT_EQ(HeldPaths(), Paths("200", {0, 1, 2}, "2"));
    RunFor(700ms);
    EXPECT_EQ(HeldPaths(), Paths("200", {0, 1, 2}, "2"));
    EXPECT_EQ(ShownPage(), ExpectedPage("200", 0));
    EXPECT_EQ(reader.Session().CurrentChapterIndex, 0);
    EXPECT_EQ(reader.Session().CurrentChapterTitle, ChapterTitle("200", 0));
    reader.NextChapter();
    EXPECT_EQ(ShownPage(), ExpectedPage("200", 1));
    EXPECT_EQ(site.RequestsFor(ChapterPath("200", 1, "2")), 1);
}

// A jump far away stops the requests of the old course and reads around the new place.
TEST_F(ReadAheadTest, AJumpChangesCourse) {
    reader.SetReadAheadChapters(2);
    SlowChapters("100", 400ms);
    OpenBook("100");
    view.chapterList.SelectRow(10);
    reader.OnChapterActivated();
    EXPECT_EQ(ShownPage(), ExpectedPage("100", 10));
    // Nothing of the old course is held or on its way.
    for (const std::string& path : HeldPaths())
        EXPECT_TRUE(path != ChapterPath("100", 1) && path != ChapterPath("100", 2)) << path;
    WaitForReadAhead();
    EXPECT_EQ(HeldPaths(), Paths("100", {9, 10, 11, 12}));
    EXPECT_EQ(site.RequestsFor(ChapterPath("100", 10)), 1);
}

TEST_F(ReadAheadTest, HoldsAtMostItsBoundOfText) {
    reader.SetReadAheadChapters(kMaxReadAheadChapters);
    // Three chapters of 3 MB: the third does not fit beside the two more wanted.
    const Text big(3u * 1024u * 1024u, 'x');
    for (int k : {1, 2, 3})
        site.Put(ChapterPath("100", k),
                 "<h1>" + ChapterTitle("100", k) + "</h1><div id=\"content\">" + big + "</div>");
    OpenBook("100");
    WaitForReadAhead();
    const ReadAhead& held = reader.ChaptersReadAhead();
    EXPECT_LE(held.HeldBytes(), kMaxCachedTextBytes);
    EXPECT_LE(held.Held(), kMaxCachedChapters);
    const std::vector<std::string> paths = HeldPaths();
    const auto holds = [&](int k) {
        return std::count(paths.begin(), paths.end(), ChapterPath("100", k)) == 1;
    };
    EXPECT_TRUE(holds(0) && holds(1) && holds(2));
    EXPECT_FALSE(holds(3));
    // A chapter let go is fetched by the turn as usual.
    reader.NextChapter();
    reader.NextChapter();
    reader.NextChapter();
    reader.NextChapter();
    EXPECT_EQ(ShownPage(), ExpectedPage("100", 4));
}

// A next chapter of 50 pages of 1 MB: reading ahead stops asking once what has arrived passes
// its bound, not after the fiftieth page.
TEST_F(ReadAheadTest, AChapterStillArrivingStopsAtTheBound) {
    const Text megabyte(1024u * 1024u, 'x');
    constexpr int kPages = 50;
    for (int p = 1; p <= kPages; ++p) {
        const std::string next =
            p < kPages ? "<a href=\"c1_" + std::to_string(p + 1) + ".html\">next</a>" : "";
        site.Put(p == 1 ? ChapterPath("100", 1) : "/book/1/100/c1_" + std::to_string(p) + ".html",
                 "<h1>" + ChapterTitle("100", 1) + "</h1><div id=\"content\">" + megabyte +
                     "</div>" + next);
    }
    SiteProfile profile = TestProfile(Gb("测试书库"), Base());
    profile.chapterNextPagePattern = "<a href=\"(c1_\\d+\\.html)\">next</a>";
    ReadAhead ahead;
    ahead.SetChapters(1);
    const Text chapterUrl = Base() + ChapterPath("100", 1);
    ahead.Plan(profile, Base() + ChapterPath("100", 0), {}, {chapterUrl});
    RunUntil([&] { return ahead.OnItsWay() == 0; });

    int pagesAsked = 0;
    for (const std::string& target : site.Targets())
        pagesAsked += target.starts_with("/book/1/100/c1") ? 1 : 0;
    const int bound = static_cast<int>(kMaxCachedTextBytes / megabyte.size());
    EXPECT_LE(pagesAsked, bound + 1);
    EXPECT_EQ(ahead.Ready(chapterUrl), std::nullopt);
    EXPECT_LE(ahead.HeldBytes(), kMaxCachedTextBytes);
}

// Every move a reader makes, each followed by what it left behind. The same moves with and
// without reading ahead must leave the same bytes, and reading ahead 0 must ask the site exactly
// what it always has.
struct Trace {
    Text page;
    std::vector<std::vector<Text>> shelf;
    int selected;
    int current;
    std::vector<std::pair<Text, Text>> messages;
    bool operator==(const Trace&) const = default;
};

class ReadAheadSameBytesTest : public ReadAheadTest {
protected:
    // The traces, and the moves that asked the site for nothing.
    std::pair<std::vector<Trace>, std::vector<int>> Read(int chapters) {
        reader.SetReadAheadChapters(chapters);
        std::vector<Trace> trace;
        std::vector<int> withoutRequest;
        const auto note = [&] {
            if (chapters > 0)
                WaitForReadAhead();
            trace.push_back(Trace{ShownPage(), ShelfRecords(), view.chapterList.SelectedRow(),
                                  reader.Session().CurrentChapterIndex, TakeMessages()});
        };
        OpenBook("100");
        reader.AddToBookshelf();
        note();
        const std::function<void()> moves[] = {
            [&] { reader.NextChapter(); },
            [&] { reader.NextChapter(); },
            [&] { reader.PreviousChapter(); },
            [&] {
                view.chapterList.SelectRow(5);
                reader.OnChapterActivated();
            },
            [&] { reader.NextChapter(); },
            [&] { reader.ChooseFontSize(1); },
            [&] { reader.PreviousChapter(); },
            [&] {
                view.bookshelf.SelectRow(0);
                reader.LoadBookmark();
            },
            [&] { reader.NextChapter(); },
        };
        for (int i = 0; i < static_cast<int>(std::size(moves)); ++i) {
            const auto requests = site.Requests().size();
            moves[i]();
            if (site.Requests().size() == requests)
                withoutRequest.push_back(i);
            note();
        }
        return {trace, withoutRequest};
    }
};

TEST_F(ReadAheadSameBytesTest, PageFileBookmarkAndMessagesAreAsWithoutReadingAhead) {
    const auto [without, fetchedEveryTime] = Read(0);
    EXPECT_TRUE(fetchedEveryTime.empty());
    view.bookshelf.SelectRow(0);
    reader.DeleteBookmark();
    reader.ChooseFontSize(0); // the font as the first run found it
    const auto [with, turnsFromCache] = Read(3);
    ASSERT_EQ(with.size(), without.size());
    for (std::size_t i = 0; i < with.size(); ++i)
        EXPECT_EQ(with[i], without[i]) << "after move " << i;
    // Every turn to a neighbour came from what was read ahead; the jump to row 5, the font
    // change (the chapter on screen is fetched anew) and the bookmark's reopening asked the site.
    EXPECT_EQ(turnsFromCache, (std::vector<int>{0, 1, 2, 4, 6, 8}));
}

TEST_F(ReadAheadSameBytesTest, ReadingAheadOffAsksExactlyWhatItAlwaysHas) {
    (void)Read(0);
    RunFor(300ms);
    const std::vector<std::string> expected = {"/search",
                                               "/book/1/100/index.html",
                                               ChapterPath("100", 0),
                                               ChapterPath("100", 1),
                                               ChapterPath("100", 2),
                                               ChapterPath("100", 1),
                                               ChapterPath("100", 5),
                                               ChapterPath("100", 6),
                                               ChapterPath("100", 6),
                                               ChapterPath("100", 5),
                                               "/book/1/100/index.html",
                                               ChapterPath("100", 5),
                                               ChapterPath("100", 6)};
    EXPECT_EQ(site.Targets(), expected);
    EXPECT_EQ(reader.ChaptersReadAhead().Held() + reader.ChaptersReadAhead().OnItsWay(), 0);
}

} // namespace
} // namespace veltrane::test
