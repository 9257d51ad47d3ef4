// Update checks of the shelf against real loopback sites that add chapters between two checks,
// post placeholders, fail, shrink, rename and answer 429; with the outcomes read back from a
// real books.db.

#include "reading/shelf/shelf_update_check.h"

#include "reading/shelf/book_download.h"
#include "reading/shelf/shelf_update_news.h"
#include "reading_fixture.h"
#include "regex/regex_object.h"
#include "store/book_store.h"
#include "support/run_until.h"

#include <atomic>
#include <set>
#include <thread>

namespace veltrane::test {
namespace {

using namespace std::chrono_literals;

const Text kPlaceholderBody = Gb("手打中，请稍后");

Text PlaceholderPage(const std::string& id, int k) {
    return "<html><body><h1>" + ChapterTitle(id, k) + "</h1><div id=\"content\">" +
           kPlaceholderBody + "</div></body></html>";
}

class UpdateCheckTest : public ReadingTest {
protected:
    UpdateCheckTest() {
        EXPECT_TRUE(updates.Open(dir.File("books.db")));
        EXPECT_TRUE(books.Open(dir.File("books.db")));
        profiles[Gb("测试书库")] = TestProfile(Gb("测试书库"), Base());
    }

    static ShelvedBook Shelved(const std::string& id, int bookmark,
                               const Text& site = Gb("测试书库")) {
        return {site, Gb("书") + Text(id), Text(id), "1", bookmark};
    }

    // Runs one check of `shelf` to its end and returns the outcomes by book name.
    std::map<Text, ShelfCheck> Check(std::vector<ShelvedBook> shelf) {
        UpdateCheck check(updates, &books, [this](const Text& site) -> std::optional<SiteProfile> {
            const auto it = profiles.find(site);
            return it == profiles.end() ? std::nullopt : std::optional(it->second);
        });
        std::map<Text, ShelfCheck> outcomes;
        bool finished = false;
        QObject::connect(&check, &UpdateCheck::BookChecked,
                         [&](const ShelfCheck& c) { outcomes[c.bookName] = c; });
        QObject::connect(&check, &UpdateCheck::Finished, [&] { finished = true; });
        check.Start(std::move(shelf));
        EXPECT_FALSE(finished); // nothing happens inside Start
        RunUntil([&] { return finished; });
        return outcomes;
    }
    ShelfCheck CheckOne(const ShelvedBook& book) { return Check({book})[book.bookName]; }

    int ChapterRequests(const std::string& id) const {
        int n = 0;
        for (const std::string& target : site.Targets())
            n += target.starts_with("/book/1/" + id + "/c") ? 1 : 0;
        return n;
    }

    ShelfUpdateStore updates;
    BookStore books;
    std::map<Text, SiteProfile> profiles;
};

TEST_F(UpdateCheckTest, CountsTheChaptersAfterTheBookmarkAndFindsThoseAddedSince) {
    site.SetChapterCount("5", 10);
    const ShelfCheck first = CheckOne(Shelved("5", 9));
    EXPECT_EQ(first.outcome, CheckOutcome::Checked);
    EXPECT_EQ(first.chapters, 10);
    EXPECT_EQ(first.newChapters, 0);
    EXPECT_EQ(ShelfNewsText(first), "");
    EXPECT_EQ(first.newestTitle, ChapterTitle("5", 9));

    site.SetChapterCount("5", 12);
    const ShelfCheck second = CheckOne(Shelved("5", 9));
    EXPECT_EQ(second.newChapters, 2);
    EXPECT_EQ(second.newestTitle, ChapterTitle("5", 11));
    EXPECT_EQ(ShelfNewsText(second), Gb("2 章新"));
    EXPECT_EQ(updates.LastCheck(Gb("测试书库"), Gb("书5")), second);
    ASSERT_EQ(updates.KnownCatalogue(Gb("测试书库"), Gb("书5")).size(), 12u);
    // Without a placeholder pattern no chapter page is read.
    EXPECT_EQ(ChapterRequests("5"), 0);
}

// The chapter index an entry keeps is read the one way the bookmark reads it: "-1" (a book
// shelved before any chapter was shown) stands before the first chapter, so every chapter is new.
// It used to be read as 0 here, which hid one new chapter.
TEST_F(UpdateCheckTest, AnEntryShelvedBeforeItsFirstChapterCountsEveryChapterAsNew) {
    struct Case {
        const char* saved;
        int bookmark;
        int newChapters;
    };
    const Case cases[] = {{"-1", -1, 4}, {"0", 0, 3}, {"2", 2, 1}, {"", 0, 3}, {"x", 0, 3}};
    site.SetChapterCount("7", 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved);
        const ShelvedBook book =
            ShelvedBookOf({Gb("书7"), "", "7", "", "1", c.saved, Gb("测试书库")});
        EXPECT_EQ(book.bookmark, c.bookmark);
        EXPECT_EQ(SavedChapterIndex(c.saved), c.bookmark);
        EXPECT_EQ(CheckOne(book).newChapters, c.newChapters);
    }
}

TEST_F(UpdateCheckTest, ReadsTheThreeNewestUnknownChaptersAndCountsPlaceholdersApart) {
    profiles[Gb("测试书库")].placeholderPattern = Gb("手打中|防盗章节");
    site.SetChapterCount("6", 20);
    site.Put("/book/1/6/c19.html", PlaceholderPage("6", 19));
    const ShelfCheck first = CheckOne(Shelved("6", 0));
    EXPECT_EQ(first.newChapters, 18);
    EXPECT_EQ(first.placeholders, 1);
    EXPECT_EQ(ShelfNewsText(first), Gb("18 章新 1 章待更新"));
    EXPECT_EQ(site.Targets().size(), 4u); // the catalogue and chapters 17 to 19
    EXPECT_EQ(site.RequestsFor("/book/1/6/c17.html"), 1);

    // Chapters known real are not read again; the placeholder is, until it is the real one.
    site.Put("/book/1/6/c19.html", ChapterPage("6", 19));
    const ShelfCheck second = CheckOne(Shelved("6", 0));
    EXPECT_EQ(second.placeholders, 0);
    EXPECT_EQ(second.newChapters, 19);
    EXPECT_EQ(site.RequestsFor("/book/1/6/c17.html"), 1);
    EXPECT_EQ(site.RequestsFor("/book/1/6/c19.html"), 2);
    EXPECT_EQ(site.RequestsFor("/book/1/6/c16.html"), 1);
}

// A catalogue that lists one placeholder's address on fifty rows: one chapter, asked for once
// per check and counted once.
TEST_F(UpdateCheckTest, OnePlaceholderAddressListedManyTimesIsOneChapter) {
    profiles[Gb("测试书库")].placeholderPattern = Gb("手打中");
    Text catalogue = "<html><body><ul>\n";
    for (int k = 0; k < 5; ++k)
        catalogue += "<li><a href=\"c" + std::to_string(k) + ".html\">" + ChapterTitle("8", k) +
                     "</a></li>\n";
    for (int n = 0; n < 50; ++n)
        catalogue += "<li><a href=\"c5.html\">" + ChapterTitle("8", 5) + "</a></li>\n";
    site.Put("/book/1/8/index.html", catalogue + "</ul></body></html>");
    site.Put("/book/1/8/c5.html", PlaceholderPage("8", 5));

    const ShelfCheck first = CheckOne(Shelved("8", 0));
    EXPECT_EQ(first.placeholders, 1);
    EXPECT_EQ(first.newChapters, 4); // c1 to c4
    EXPECT_EQ(site.RequestsFor("/book/1/8/c5.html"), 1);
    const ShelfCheck second = CheckOne(Shelved("8", 0));
    EXPECT_EQ(second.placeholders, 1);
    EXPECT_EQ(site.RequestsFor("/book/1/8/c5.html"), 2);
}

// A downloaded book of six chapters and a 占位章节正则 that backtracks: it runs out of time on
// the first stored chapter, is not run over the other five, and the check names it.
TEST_F(UpdateCheckTest, APlaceholderPatternThatRanOutIsNamedAndNotRunAgain) {
    profiles[Gb("测试书库")].placeholderPattern = "a(?=[\\s\\S]*(?:x|y))";
    site.SetChapterCount("21", 6);
    for (int k = 0; k < 6; ++k)
        site.Put("/book/1/21/c" + std::to_string(k) + ".html", "<h1>" + ChapterTitle("21", k) +
                                                                   "</h1><div id=\"content\">" +
                                                                   Text(100000, 'a') + "</div>");
    BookToDownload book{TestProfile(Gb("测试书库"), Base()), "21", "1", Gb("书21"), Gb("作者")};
    {
        BookDownload download(books, book, nullptr, 2s);
        std::optional<DownloadEnd> end;
        QObject::connect(&download, &BookDownload::Finished, [&](DownloadEnd e) { end = e; });
        download.Start();
        RunUntil([&] { return end.has_value(); });
        ASSERT_EQ(end, DownloadEnd::Complete);
    }
    const std::chrono::milliseconds budget = SetRegexRunBudget(200ms);
    int dispatched = 0;
    SetPendingEventsHook([&] { ++dispatched; });
    const ShelfCheck check = CheckOne(Shelved("21", 5));
    SetPendingEventsHook({});
    (void)SetRegexRunBudget(budget);
    EXPECT_EQ(check.outcome, CheckOutcome::Checked);
    EXPECT_NE(check.detail.find("占位章节正则"), std::string::npos) << check.detail;
    EXPECT_NE(check.detail.find("not run again"), std::string::npos) << check.detail;
    // A stopped run dispatches events every 20 ms of its 200 ms: one run, not six.
    EXPECT_LT(dispatched, 2 * 200 / 20);
}

TEST_F(UpdateCheckTest, AnEmptyPlaceholderPatternChangesNothing) {
    site.SetChapterCount("7", 4);
    site.Put("/book/1/7/c3.html", PlaceholderPage("7", 3));
    const ShelfCheck check = CheckOne(Shelved("7", 1));
    EXPECT_EQ(check.newChapters, 2);
    EXPECT_EQ(check.placeholders, 0);
    EXPECT_EQ(ChapterRequests("7"), 0);
}

// A site that answers every request with 429.
class ThrottlingSite {
public:
    std::string Base() const {
        const std::string url = server_.Url("/");
        return url.substr(0, url.size() - 1);
    }
    int Requests() const { return static_cast<int>(server_.Requests().size()); }

private:
    LoopbackServer server_{[](const HttpRequest&) {
        HttpResponse response;
        response.status = 429;
        response.reason = "Too Many Requests";
        response.headers = {{"Retry-After", "garbage"}};
        response.body = "slow down";
        return response;
    }};
};

TEST_F(UpdateCheckTest, BooksThatCannotBeCheckedSayWhyAndKeepWhatWasKnown) {
    site.SetChapterCount("10", 8);
    site.SetChapterCount("11", 8);
    site.SetChapterCount("12", 8);
    ThrottlingSite throttling;
    profiles[Gb("限流书库")] = TestProfile(Gb("限流书库"), throttling.Base());
    profiles[Gb("旧书库")] = TestProfile(Gb("旧书库"), Base());
    const std::vector<ShelvedBook> shelf = {Shelved("10", 2), Shelved("11", 2), Shelved("12", 7),
                                            Shelved("13", 0, Gb("旧书库")),
                                            Shelved("14", 0, Gb("限流书库"))};
    const std::map<Text, ShelfCheck> first = Check(shelf);
    ASSERT_EQ(first.size(), 5u);

    // Between the checks: 书10 fails, 书11 shrinks, 书12 renames a chapter in place, the profile
    // of 旧书库 is deleted; the throttling site goes on throttling.
    site.Put("/book/1/10/index.html", "gone");
    site.SetChapterCount("11", 5);
    Text renamed = CataloguePage("12", 8);
    const Text title = ChapterTitle("12", 7);
    renamed.replace(renamed.find(title), title.size(), Gb("第8章 新名"));
    site.Put("/book/1/12/index.html", renamed);
    profiles.erase(Gb("旧书库"));
    const int throttledBefore = throttling.Requests();
    const std::map<Text, ShelfCheck> second = Check(shelf);

    struct Expected {
        const char* book;
        CheckOutcome outcome;
        const char* shelfText;
    };
    const Expected expected[] = {
        {"书10", CheckOutcome::CatalogueFailed, "目录读取失败 5 章新"},
        {"书11", CheckOutcome::Checked, "2 章新 目录少了 3 章"},
        {"书12", CheckOutcome::Checked, "1 章改名"},
        {"书13", CheckOutcome::ProfileGone, "书库已删除 19 章新"},
        {"书14", CheckOutcome::SiteThrottled, "站点限流"},
    };
    for (const Expected& e : expected) {
        const ShelfCheck& check = second.at(Gb(e.book));
        EXPECT_EQ(check.outcome, e.outcome) << e.book;
        EXPECT_EQ(ShelfNewsText(check), Gb(e.shelfText)) << e.book;
        EXPECT_EQ(updates.LastCheck(check.siteName, check.bookName), check) << e.book;
    }
    // The catalogue of a book that could not be checked stays the one known.
    EXPECT_EQ(updates.KnownCatalogue(Gb("测试书库"), Gb("书10")).size(), 8u);
    EXPECT_EQ(updates.KnownCatalogue(Gb("旧书库"), Gb("书13")).size(), 20u);
    // The first request and the two it was asked again after Retry-After, ignored as garbage.
    EXPECT_GE(throttling.Requests() - throttledBefore, 1);
    EXPECT_LE(throttling.Requests() - throttledBefore, 1 + kRetryAfterRetries);
}

TEST_F(UpdateCheckTest, ADownloadedBookHasEveryMissingOrPlaceholderChapterReadAndStored) {
    profiles[Gb("测试书库")].placeholderPattern = Gb("手打中");
    site.SetChapterCount("20", 6);
    site.Put("/book/1/20/c4.html", PlaceholderPage("20", 4));
    BookToDownload book{profiles[Gb("测试书库")], "20", "1", Gb("书20"), Gb("作者")};
    {
        BookDownload download(books, book, nullptr, 2s);
        std::optional<DownloadEnd> end;
        QObject::connect(&download, &BookDownload::Finished, [&](DownloadEnd e) { end = e; });
        download.Start();
        RunUntil([&] { return end.has_value(); });
        ASSERT_EQ(end, DownloadEnd::Complete);
    }
    site.SetChapterCount("20", 8);
    site.Put("/book/1/20/c4.html", ChapterPage("20", 4));
    site.Put("/book/1/20/c7.html", PlaceholderPage("20", 7));
    const int before = ChapterRequests("20");
    const ShelfCheck check = CheckOne(Shelved("20", 1));
    // c4 (a placeholder in the copy), c6 and c7 (not in the copy): no other chapter page.
    EXPECT_EQ(ChapterRequests("20") - before, 3);
    EXPECT_EQ(check.placeholders, 1);
    EXPECT_EQ(check.newChapters, 5);
    const std::optional<OfflineBook> copy = books.LoadBook(Gb("测试书库"), Gb("书20"));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->chapters[4].body, ChapterBody("20", 4));
}

TEST_F(UpdateCheckTest, AsksEachSiteAtMostTwiceAtOnceAndAtItsPace) {
    // A site that answers after a wait and notes how many requests it answers at once.
    std::atomic<int> now{0}, highest{0};
    std::mutex mutex;
    std::vector<std::chrono::steady_clock::time_point> arrivals;
    LoopbackServer slow([&](const HttpRequest& request) {
        {
            std::lock_guard lock(mutex);
            arrivals.push_back(std::chrono::steady_clock::now());
        }
        const int running = ++now;
        for (int seen = highest; running > seen && !highest.compare_exchange_weak(seen, running);)
            ;
        std::this_thread::sleep_for(30ms);
        --now;
        HttpResponse response;
        response.body = CataloguePage(request.target.substr(8, 2), 3);
        return response;
    });
    const std::string base = slow.Url("/").substr(0, slow.Url("/").size() - 1);
    profiles[Gb("慢书库")] = TestProfile(Gb("慢书库"), base);
    std::vector<ShelvedBook> shelf;
    for (int i = 0; i < 8; ++i)
        shelf.push_back(Shelved(std::to_string(30 + i), 0, Gb("慢书库")));
    EXPECT_EQ(Check(shelf).size(), 8u);
    EXPECT_EQ(highest, kCheckRequestsPerSite);

    // 请求间隔 of 100 ms: the requests start that far apart. They are timed where they arrive,
    // and a busy machine may hold any one of them back, so the whole span is what is checked:
    // seven intervals, less one for the first arrival's delay. Unpaced, the eight take ~120 ms.
    profiles[Gb("慢书库")].requestInterval = "100";
    arrivals.clear();
    EXPECT_EQ(Check(shelf).size(), 8u);
    ASSERT_EQ(arrivals.size(), 8u);
    EXPECT_GE(arrivals.back() - arrivals.front(), 600ms);
}

TEST_F(UpdateCheckTest, ADownloadFetchesAStoredPlaceholderAgainAndNothingElse) {
    SiteProfile profile = profiles[Gb("测试书库")];
    profile.placeholderPattern = Gb("手打中");
    site.SetChapterCount("40", 5);
    site.Put("/book/1/40/c2.html", PlaceholderPage("40", 2));
    const BookToDownload book{profile, "40", "1", Gb("书40"), Gb("作者")};
    const auto download = [&] {
        BookDownload run(books, book, nullptr, 2s);
        std::optional<DownloadEnd> end;
        QObject::connect(&run, &BookDownload::Finished, [&](DownloadEnd e) { end = e; });
        run.Start();
        RunUntil([&] { return end.has_value(); });
        return *end;
    };
    EXPECT_EQ(download(), DownloadEnd::Complete);
    site.Put("/book/1/40/c2.html", ChapterPage("40", 2));
    site.SetChapterCount("40", 6);
    const int before = ChapterRequests("40");
    EXPECT_EQ(download(), DownloadEnd::Complete);
    EXPECT_EQ(ChapterRequests("40") - before, 2); // c2 and the new c5
    const std::optional<OfflineBook> copy = books.LoadBook(Gb("测试书库"), Gb("书40"));
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->chapters.size(), 6u);
    EXPECT_EQ(copy->chapters[2].body, ChapterBody("40", 2));
    EXPECT_EQ(copy->chapters[5].body, ChapterBody("40", 5));
}

// The window's reading of a shelved book: a chapter shown as a placeholder is marked and counted
// at once, read again at the next check although it lies at the bookmark, and cleared once its
// real text comes, whether a check reads it or the reader is shown it.
class ShownPlaceholderTest : public UpdateCheckTest {
protected:
    ShownPlaceholderTest() {
        profiles[Gb("测试书库")].placeholderPattern = Gb("手打中");
        AddSite(profiles[Gb("测试书库")]);
        reader.SetShelfUpdates(&updates);
        site.SetChapterCount("100", 6);
    }
    void Show(int chapter) {
        view.chapterList.SelectRow(chapter);
        reader.OnChapterActivated();
    }
    [[nodiscard]] ChapterKind KindOf(int chapter) {
        const auto known = updates.KnownCatalogue(Gb("测试书库"), Gb("书0"));
        return static_cast<std::size_t>(chapter) < known.size()
                   ? known[static_cast<std::size_t>(chapter)].kind
                   : ChapterKind::Unknown;
    }
    [[nodiscard]] Text News() {
        const std::optional<ShelfCheck> check = updates.LastCheck(Gb("测试书库"), Gb("书0"));
        return check ? ShelfNewsText(*check) : Text("no check");
    }
    static ShelvedBook Book(int bookmark) {
        return {Gb("测试书库"), Gb("书0"), "100", "1", bookmark};
    }
    const std::string placeholderPath = "/book/1/100/c2.html";
};

TEST_F(ShownPlaceholderTest, AShownPlaceholderIsMarkedReadAgainAndClearedOnceReal) {
    site.Put(placeholderPath, PlaceholderPage("100", 2));
    OpenBook("100", "1");
    reader.AddToBookshelf();
    // Never checked yet: the catalogue shown comes into books.db with chapter 2 marked.
    Show(2);
    EXPECT_EQ(updates.KnownCatalogue(Gb("测试书库"), Gb("书0")).size(), 6u);
    EXPECT_EQ(KindOf(2), ChapterKind::Placeholder);
    EXPECT_EQ(News(), Gb("3 章新 1 章待更新"));

    // The next check reads it again, though it is the bookmark's chapter: still a placeholder.
    EXPECT_EQ(site.RequestsFor(placeholderPath), 1);
    EXPECT_EQ(CheckOne(Book(2)).placeholders, 1);
    EXPECT_EQ(site.RequestsFor(placeholderPath), 2);

    // The real text: the check clears the mark, and the chapter is not read again after that.
    site.Put(placeholderPath, ChapterPage("100", 2));
    const ShelfCheck real = CheckOne(Book(2));
    EXPECT_EQ(real.placeholders, 0);
    EXPECT_EQ(ShelfNewsText(real), Gb("3 章新"));
    EXPECT_EQ(KindOf(2), ChapterKind::Real);
    EXPECT_EQ(site.RequestsFor(placeholderPath), 3);
    (void)CheckOne(Book(2));
    EXPECT_EQ(site.RequestsFor(placeholderPath), 3);
}

TEST_F(ShownPlaceholderTest, ShowingTheRealTextClearsTheMarkAndOnlyShelvedBooksAreMarked) {
    site.Put(placeholderPath, PlaceholderPage("100", 2));
    OpenBook("100", "1");
    Show(2);
    EXPECT_TRUE(updates.KnownCatalogue(Gb("测试书库"), Gb("书0")).empty());
    EXPECT_EQ(News(), "no check");

    reader.AddToBookshelf();
    // A check that knows the book: the newest chapters real, chapter 2 not read.
    EXPECT_EQ(ShelfNewsText(CheckOne(Book(0))), Gb("5 章新"));
    EXPECT_EQ(KindOf(2), ChapterKind::Unknown);
    Show(2);
    EXPECT_EQ(KindOf(2), ChapterKind::Placeholder);
    EXPECT_EQ(News(), Gb("3 章新 1 章待更新"));

    site.Put(placeholderPath, ChapterPage("100", 2));
    Show(2);
    EXPECT_EQ(KindOf(2), ChapterKind::Real);
    EXPECT_EQ(News(), Gb("3 章新"));
    // A real chapter never marked is left as it was known.
    Show(1);
    EXPECT_EQ(KindOf(1), ChapterKind::Unknown);
    // Shown again as a placeholder (the site took the text back): marked again.
    site.Put(placeholderPath, PlaceholderPage("100", 2));
    Show(2);
    EXPECT_EQ(KindOf(2), ChapterKind::Placeholder);
    EXPECT_EQ(News(), Gb("3 章新 1 章待更新"));
}

} // namespace
} // namespace veltrane::test
