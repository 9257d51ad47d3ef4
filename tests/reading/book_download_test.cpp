// Downloading a whole book into books.db from real loopback sites, and reading it back from the
// copy with the site stopped.

#include "reading/book_download.h"

#include "reading_fixture.h"
#include "support/run_until.h"

#include <atomic>
#include <set>
#include <thread>

namespace veltrane::test {
namespace {

using namespace std::chrono_literals;

// A download run to its end, with every progress report it gave.
struct DownloadRun {
    // `end` stays empty until Finished fires; `progress` holds each (stored, total) report in
    // order; `failed` lists the chapter indices reported as failed once the run has ended.
    std::optional<DownloadEnd> end;
    std::vector<std::pair<int, int>> progress;
    std::vector<int> failed;
};

// Runs one BookDownload to its end. It passes 2 s as the last argument, which the 3 s stalls in
// these tests exceed. The event loop is spun until Finished arrives.
DownloadRun Download(BookStore& store, const BookToDownload& book,
                     std::function<void(BookDownload&, int stored)> onProgress = {}) {
    DownloadRun run;
    BookDownload download(store, book, nullptr, 2s);
    // onProgress receives the download itself, so a test can call Cancel from inside a progress
    // report.
    QObject::connect(&download, &BookDownload::Progressed, [&](int stored, int total) {
        run.progress.emplace_back(stored, total);
        if (onProgress)
            onProgress(download, stored);
    });
    QObject::connect(&download, &BookDownload::Finished, [&](DownloadEnd end) { run.end = end; });
    download.Start();
    // Start only sets the work going; Finished can come only once RunUntil runs the event loop.
    EXPECT_FALSE(run.end.has_value()); // nothing happens inside Start
    RunUntil([&] { return run.end.has_value(); });
    run.failed = download.FailedChapters();
    return run;
}

class BookDownloadTest : public ReadingTest {
protected:
    BookDownloadTest() {
        AddTestSite();
        // Every test starts with an empty books.db in the fixture's temporary directory.
        EXPECT_TRUE(books.Open(dir.File("books.db")));
    }

    // The book to fetch always has sub-id "1" and the title 书0 and author 作者0, which LoadBook is
    // later asked for.
    BookToDownload Book(const std::string& id, const SiteProfile& profile) const {
        return {profile, Text(id), "1", Gb("书0"), Gb("作者0")};
    }
    BookToDownload Book(const std::string& id = "100") const {
        return Book(id, TestProfile(Gb("测试书库"), Base()));
    }

    BookStore books;
};

TEST_F(BookDownloadTest, StoresEveryChapterAsTheDisplayCutsIt) {
    site.SetChapterCount("100", 30);
    // Chapter 3 arrives after later chapters, which checks that each stored chapter keeps its
    // catalogue index rather than its arrival order.
    site.Slow("/book/1/100/c3.html", 300ms); // the others overtake it
    const DownloadRun run = Download(books, Book());

    EXPECT_EQ(run.end, DownloadEnd::Complete);
    ASSERT_FALSE(run.progress.empty());
    // The first report comes before any chapter is stored (0 of 30); the last reports all 30.
    EXPECT_EQ(run.progress.front(), std::make_pair(0, 30));
    EXPECT_EQ(run.progress.back(), std::make_pair(30, 30));
    const std::optional<OfflineBook> book = books.LoadBook(Gb("测试书库"), Gb("书0"));
    ASSERT_TRUE(book);
    EXPECT_TRUE(book->Complete());
    EXPECT_EQ(book->author, Gb("作者0"));
    EXPECT_EQ(book->chapterListUrl, site.Url("/book/1/100/index.html"));
    ASSERT_EQ(book->chapters.size(), 30u);
    for (int k = 0; k < 30; ++k) {
        EXPECT_EQ(book->chapters[k].title, ChapterTitle("100", k));
        EXPECT_EQ(book->chapters[k].address,
                  site.Url("/book/1/100/c" + std::to_string(k) + ".html"));
        EXPECT_EQ(book->chapters[k].body, ChapterBody("100", k));
        // A stored chapter is looked up by site, title, catalogue address and index.
        EXPECT_EQ(books.CompleteCopyChapter(Gb("测试书库"), Gb("书0"), book->chapterListUrl, k),
                  (StoredChapterPage{ChapterTitle("100", k), ChapterBody("100", k)}));
    }
}

// A site that answers chapter pages only after a wait, and counts how many it answers at once.
class CountingSite {
public:
    // Counts how many chapter requests are being answered at the same moment, recording the
    // largest number seen.
    CountingSite(int chapters, std::chrono::milliseconds wait) : chapters_(chapters), wait_(wait) {}

    std::string Base() const {
        const std::string url = server_.Url("/");
        return url.substr(0, url.size() - 1);
    }
    int Highest() const { return highest_; }

private:
    // The catalogue is answered at once. Each chapter request raises now_ for the length of its
    // wait and records the largest now_ in highest_; with four requests in flight, now_ reaches 4
    // and highest_ becomes 4.
    HttpResponse Answer(const HttpRequest& request) {
        HttpResponse response;
        if (request.target == "/book/1/7/index.html") {
            response.body = CataloguePage("7", chapters_);
            return response;
        }
        const int now = ++now_;
        // On failure, compare_exchange_weak reloads `seen`, so the loop ends once highest_ is at
        // least `now`, whichever thread stored it.
        for (int seen = highest_; now > seen && !highest_.compare_exchange_weak(seen, now);)
            ;
        std::this_thread::sleep_for(wait_);
        --now_;
        // The 11 characters cut off are "/book/1/7/c"; stoi then reads the chapter number and
        // stops at ".html".
        response.body = ChapterPage("7", std::stoi(request.target.substr(11)));
        return response;
    }

    int chapters_;
    std::chrono::milliseconds wait_;
    std::atomic<int> now_{0};
    std::atomic<int> highest_{0};
    // Declared last, so the server is built after the counters its handler reads and destroyed
    // before them.
    LoopbackServer server_{[this](const HttpRequest& r) { return Answer(r); }};
};

TEST_F(BookDownloadTest, AsksTheSiteForAtMostFourChaptersAtOnce) {
    CountingSite counting(40, 20ms);
    const DownloadRun run =
        Download(books, Book("7", TestProfile(Gb("测试书库"), counting.Base())));
    EXPECT_EQ(run.end, DownloadEnd::Complete);
    // Forty chapters that each wait 20 ms give the download room to fill every slot, so the peak
    // must equal the cap exactly.
    EXPECT_EQ(counting.Highest(), kMaxRequestsPerSite);
}

TEST_F(BookDownloadTest, AChapterThatFailsIsTriedTwiceMoreThenListedAndTheNextRunTakesItUp) {
    site.SetChapterCount("100", 10);
    // The 3 s stall outlasts the 2 s given in Download, on every try.
    site.Put("/book/1/100/c3.html", "", 3s); // stalls past the time-out, every time
    site.Put("/book/1/100/c9.html", "");     // answers, with nothing
    // Chapter 5 comes from a site that answers 500, chapter 7 from one that resets mid-body,
    // until they are mended; the book's own addresses lead there by redirection.
    std::atomic<bool> mended{false};
    // Answers chapter 5 with a 500 and chapter 7 with a body cut after 10 of its 4000 bytes, until
    // `mended` is set.
    LoopbackServer flaky([&](const HttpRequest& request) {
        HttpResponse response;
        if (mended) {
            response.body = ChapterPage("100", request.target == "/c5.html" ? 5 : 7);
        } else if (request.target == "/c5.html") {
            response.status = 500;
            response.reason = "Internal Server Error";
        } else {
            response.body = std::string(4000, 'x');
            response.closeAfterBodyBytes = 10;
        }
        return response;
    });
    // Every request to the book's base is redirected: chapters 5 and 7 go to `flaky`, and
    // everything else goes to the same path on the fixture site.
    LoopbackServer front([&](const HttpRequest& request) {
        HttpResponse response;
        response.status = 302;
        if (request.target == "/book/1/100/c5.html")
            response.headers = {{"Location", flaky.Url("/c5.html")}};
        else if (request.target == "/book/1/100/c7.html")
            response.headers = {{"Location", flaky.Url("/c7.html")}};
        else
            response.headers = {{"Location", site.Url(request.target)}};
        return response;
    });
    // Drops the trailing slash so the profile base joins with paths beginning "/".
    std::string frontBase = front.Url("/");
    frontBase.pop_back();
    const BookToDownload book = Book("100", TestProfile(Gb("测试书库"), frontBase));

    const DownloadRun first = Download(books, book);
    EXPECT_EQ(first.end, DownloadEnd::ChaptersFailed);
    // One chapter for each kind of failure: a stall (3), a 500 (5), a reset body (7) and an empty
    // answer (9). That leaves 6 of 10 stored.
    EXPECT_EQ(first.failed, (std::vector<int>{3, 5, 7, 9}));
    EXPECT_EQ(first.progress.back(), std::make_pair(6, 10));
    // Each failing chapter is asked for kChapterTries times, counted on the server that finally
    // answers it.
    EXPECT_EQ(site.RequestsFor("/book/1/100/c3.html"), kChapterTries);
    int tries5 = 0, tries7 = 0;
    for (const HttpRequest& r : flaky.Requests()) {
        tries5 += r.target == "/c5.html";
        tries7 += r.target == "/c7.html";
    }
    EXPECT_EQ(tries5, kChapterTries);
    EXPECT_EQ(tries7, kChapterTries);
    const std::optional<OfflineBook> partial = books.LoadBook(Gb("测试书库"), Gb("书0"));
    ASSERT_TRUE(partial);
    EXPECT_FALSE(partial->Complete());
    for (int k : {3, 5, 7, 9})
        EXPECT_TRUE(partial->chapters[k].failed && !partial->chapters[k].stored) << k;

    // Mended: the next run asks only for the catalogue and the four missing chapters.
    mended = true;
    site.Put("/book/1/100/c3.html", ChapterPage("100", 3));
    site.Put("/book/1/100/c9.html", ChapterPage("100", 9));
    // Only requests after this point belong to the second run.
    const size_t before = front.Requests().size();
    const DownloadRun second = Download(books, book);
    EXPECT_EQ(second.end, DownloadEnd::Complete);
    std::multiset<std::string> asked;
    const std::vector<HttpRequest> requests = front.Requests();
    for (size_t i = before; i < requests.size(); ++i)
        asked.insert(requests[i].target);
    // A multiset, so a chapter asked for twice, or a stored chapter asked for again, breaks the
    // equality.
    EXPECT_EQ(asked, (std::multiset<std::string>{"/book/1/100/index.html", "/book/1/100/c3.html",
                                                 "/book/1/100/c5.html", "/book/1/100/c7.html",
                                                 "/book/1/100/c9.html"}));
    const std::optional<OfflineBook> whole = books.LoadBook(Gb("测试书库"), Gb("书0"));
    ASSERT_TRUE(whole);
    EXPECT_TRUE(whole->Complete());
    EXPECT_FALSE(whole->chapters[3].failed);
    EXPECT_EQ(whole->chapters[7].body, ChapterBody("100", 7));
}

TEST_F(BookDownloadTest, ACancelledDownloadKeepsWhatItStoredAndGoesOnFromThere) {
    site.SetChapterCount("100", 40);
    for (int k = 0; k < 40; ++k)
        site.Slow("/book/1/100/c" + std::to_string(k) + ".html", 10ms);
    // Cancels from inside the report that first shows six stored chapters.
    const DownloadRun cancelled = Download(books, Book(), [](BookDownload& download, int stored) {
        if (stored >= 6)
            download.Cancel();
    });
    EXPECT_EQ(cancelled.end, DownloadEnd::Cancelled);
    const std::optional<OfflineBook> partial = books.LoadBook(Gb("测试书库"), Gb("书0"));
    ASSERT_TRUE(partial);
    std::set<std::string> kept;
    for (const OfflineChapter& c : partial->chapters)
        if (c.stored)
            kept.insert("/book/1/100/c" + std::to_string(c.index) + ".html");
    EXPECT_EQ(kept.size(), 6u);

    const size_t before = site.Targets().size();
    const DownloadRun resumed = Download(books, Book());
    EXPECT_EQ(resumed.end, DownloadEnd::Complete);
    // The resumed run counts the six kept chapters as already stored from its first report.
    EXPECT_EQ(resumed.progress.front(), std::make_pair(6, 40));
    // A request of the cancelled run may reach the site only now; it is for a chapter not
    // stored, like every one the second run asks for.
    const std::vector<std::string> targets = site.Targets();
    const std::set<std::string> asked(targets.begin() + static_cast<long>(before), targets.end());
    for (const std::string& target : asked)
        EXPECT_FALSE(kept.count(target)) << target << " was fetched again";
    // The catalogue plus the 34 chapters not kept. A set is used, so a late request from the
    // cancelled run for one of those chapters does not add a target.
    EXPECT_EQ(asked.size(), 1u + 34u);
}

TEST_F(BookDownloadTest, WithoutACatalogueNothingIsStored) {
    // A page with no chapter links ends the run as NoCatalogue, and no book entry is written.
    site.Put("/book/1/100/index.html", "<html>no chapters here</html>");
    EXPECT_EQ(Download(books, Book()).end, DownloadEnd::NoCatalogue);
    EXPECT_TRUE(books.ListBooks().empty());
}

TEST_F(BookDownloadTest, ACompleteCopyIsReadWithTheSiteStoppedAndOtherBooksStillAskTheSite) {
    // Without this, the reader has no store to find the copy in.
    reader.SetOfflineBooks(&books);
    site.SetChapterCount("100", 12);
    OpenBook("100", "1");
    reader.AddToBookshelf();
    TakeMessages();
    ASSERT_EQ(Download(books, Book()).end, DownloadEnd::Complete);
    // With the site stopped, every page shown below can only come from the copy.
    site.Stop();

    // Chapter display, the settings redraw and reopening from the shelf, all from the copy.
    reader.ShowChapter(5);
    EXPECT_EQ(ShownPage(), ChapterPageText(-1, -1, ChapterTitle("100", 5), ChapterBody("100", 5)));
    EXPECT_EQ(reader.Session().CurrentChapterTitle, ChapterTitle("100", 5));
    view.fontSize.SelectItem(1);
    view.background.SelectItem(2);
    reader.SaveReaderSettings();
    // The new font size and background are redrawn from the copy, with no fetch.
    EXPECT_EQ(ShownPage(), ChapterPageText(2, 1, ChapterTitle("100", 5), ChapterBody("100", 5)));

    // Emptying both lists makes LoadBookmark rebuild them, here from the copy.
    view.chapterList.DeleteAllRows();
    view.pageList.DeleteAllRows();
    view.bookshelf.SelectRow(0);
    reader.LoadBookmark();
    EXPECT_EQ(view.chapterList.RowCount(), 12);
    EXPECT_EQ(view.chapterList.CellText(11, 0), ChapterTitle("100", 11));
    EXPECT_EQ(view.pageList.CellText(11, 0), "c11.html");
    EXPECT_EQ(view.chapterList.SelectedRow(), 5);
    EXPECT_EQ(ShownPage(), ChapterPageText(2, 1, ChapterTitle("100", 5), ChapterBody("100", 5)));
    reader.NextChapter();
    EXPECT_EQ(ShownPage(), ChapterPageText(2, 1, ChapterTitle("100", 6), ChapterBody("100", 6)));
    // Moving to the next chapter also updates the shelf entry's column 3 to the new chapter's
    // title.
    EXPECT_EQ(ShelfRecords()[0][3], ChapterTitle("100", 6));
}

TEST_F(BookDownloadTest, ABookWithoutACompleteCopyIsFetchedAnewAtEveryDisplay) {
    reader.SetOfflineBooks(&books);
    site.SetChapterCount("100", 4);
    // Chapter 2 stalls past the time-out, so the copy stays incomplete and is not used for
    // display.
    site.Put("/book/1/100/c2.html", "", 3s);
    ASSERT_EQ(Download(books, Book()).end, DownloadEnd::ChaptersFailed);
    site.Put("/book/1/100/c2.html", ChapterPage("100", 2));
    OpenBook("100", "1");
    reader.ShowChapter(1);
    reader.ShowChapter(1);
    // One request came from the download, and one from each of the two displays.
    EXPECT_EQ(site.RequestsFor("/book/1/100/c1.html"), 1 + 2);
    EXPECT_EQ(ShownPage(), ChapterPageText(-1, -1, ChapterTitle("100", 1), ChapterBody("100", 1)));

    // The same name at another address is another book: its copy is not used.
    ASSERT_EQ(Download(books, Book()).end, DownloadEnd::Complete);
    // A different catalogue address makes this another book, so the now-complete copy is not used
    // and the site is asked again.
    reader.Session().ChapterListUrl += "?other";
    reader.ShowChapter(1);
    EXPECT_EQ(site.RequestsFor("/book/1/100/c1.html"), 1 + 3);
}

} // namespace
} // namespace veltrane::test
