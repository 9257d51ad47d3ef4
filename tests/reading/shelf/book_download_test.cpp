// Downloading a whole book into books.db from real loopback sites, and reading it back from the
// copy with the site stopped.

#include "reading/shelf/book_download.h"

#include "reading_fixture.h"
#include "store/db_probe.h"
#include "support/run_until.h"

#include <atomic>
#include <set>
#include <thread>

namespace veltrane::test {
namespace {

using namespace std::chrono_literals;

// A download run to its end, with every progress report it gave.
struct DownloadRun {
    // Empty until Finished fires, so Download can wait on it and a test can tell a run that never
    // ended.
    std::optional<DownloadEnd> end;
    // Each entry is the (stored, total) pair of one Progressed signal, in the order the signals
    // arrived.
    std::vector<std::pair<int, int>> progress;
    // Read from the download only after it has finished.
    std::vector<int> failed;
    CatalogueDoubts doubts;
};

// Connects both signals before Start, runs the event loop until Finished has set `end`, then
// copies the failed chapters and doubts out of the download before it is destroyed. The lambdas
// hold `run` and `download` by reference, which holds because both outlive the loop. onProgress
// gets the download itself so that a test can cancel it from inside a progress report.
DownloadRun Download(BookStore& store, const BookToDownload& book,
                     std::function<void(BookDownload&, int stored)> onProgress = {}) {
    DownloadRun run;
    // The 2 s is the time-out that the 3 s stalls in the later tests are made to exceed.
    BookDownload download(store, book, nullptr, 2s);
    QObject::connect(&download, &BookDownload::Progressed, [&](int stored, int total) {
        run.progress.emplace_back(stored, total);
        if (onProgress)
            onProgress(download, stored);
    });
    QObject::connect(&download, &BookDownload::Finished, [&](DownloadEnd end) { run.end = end; });
    download.Start();
    EXPECT_FALSE(run.end.has_value()); // nothing happens inside Start
    // Spins the event loop, so the download's network replies and signals are delivered on this
    // thread.
    RunUntil([&] { return run.end.has_value(); });
    run.failed = download.FailedChapters();
    run.doubts = download.Doubts();
    return run;
}

// A catalogue page of the test site listing `rows` as (file, title).
Text CatalogueOf(const std::vector<std::pair<std::string, Text>>& rows) {
    // The links are relative file names, so they resolve against the catalogue's own address. For
    // example, {{"c0.html", t}} gives the single item <li><a href="c0.html">t</a></li>.
    Text page = "<html><body><ul>\n";
    for (const auto& [file, title] : rows)
        page += "<li><a href=\"" + file + "\">" + title + "</a></li>\n";
    return page + "</ul></body></html>";
}

// ChapterFileName(12) gives "c12.html". The sites below read the number back with stoi after the
// leading "c".
std::string ChapterFileName(int k) {
    return "c" + std::to_string(k) + ".html";
}

class BookDownloadTest : public ReadingTest {
protected:
    // Every test starts with the test site registered and books.db open in the fixture's
    // directory. A failed Open is reported but does not stop the construction.
    BookDownloadTest() {
        AddTestSite();
        EXPECT_TRUE(books.Open(dir.File("books.db")));
    }

    // The "1" is the sub id that puts chapters under /book/1/<id>/. The profile name and book name
    // must match what the tests later pass to LoadBook.
    BookToDownload Book(const std::string& id, const SiteProfile& profile) const {
        return {profile, Text(id), "1", Gb("书0"), Gb("作者0")};
    }
    // Defaults to book 100 on the fixture's own test site.
    BookToDownload Book(const std::string& id = "100") const {
        return Book(id, TestProfile(Gb("测试书库"), Base()));
    }

    BookStore books;
};

// Chapter 3 is held back so that replies finish out of index order. The loop then shows that every
// row still lands at its catalogue position.
TEST_F(BookDownloadTest, StoresEveryChapterAsTheDisplayCutsIt) {
    site.SetChapterCount("100", 30);
    site.Slow("/book/1/100/c3.html", 300ms); // the others overtake it
    const DownloadRun run = Download(books, Book());

    EXPECT_EQ(run.end, DownloadEnd::Complete);
    ASSERT_FALSE(run.progress.empty());
    // The first report comes before any chapter is stored, and the last one counts all 30.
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
        // Reads one chapter of the complete copy by list address and index, the path the reader
        // uses when it displays from the copy.
        EXPECT_EQ(books.CompleteCopyChapter(Gb("测试书库"), Gb("书0"), book->chapterListUrl, k),
                  (StoredChapterPage{ChapterTitle("100", k), ChapterBody("100", k)}));
    }
}

// A site that answers chapter pages only after a wait, and counts how many it answers at once.
class CountingSite {
public:
    // `chapters` sizes the catalogue, and `wait` holds each chapter request open so that requests
    // in flight overlap.
    CountingSite(int chapters, std::chrono::milliseconds wait) : chapters_(chapters), wait_(wait) {}

    std::string Base() const {
        const std::string url = server_.Url("/");
        return url.substr(0, url.size() - 1);
    }
    int Highest() const { return highest_; }

private:
    // Several answers can run at once, which is why the counters are atomics. The catalogue is not
    // counted.
    HttpResponse Answer(const HttpRequest& request) {
        HttpResponse response;
        if (request.target == "/book/1/7/index.html") {
            response.body = CataloguePage("7", chapters_);
            return response;
        }
        // now_ is the number of chapter requests currently inside Answer, including this one.
        const int now = ++now_;
        // Raises highest_ to `now` unless it is already as high. On a failed exchange `seen` is
        // reloaded. For example, if `seen` is 3 and `now` is 4, then 4 is stored; if another
        // answer stored 5 first, the loop ends because 4 > 5 is false.
        for (int seen = highest_; now > seen && !highest_.compare_exchange_weak(seen, now);)
            ;
        // Keeps the request in flight so that later requests overlap it and are counted.
        std::this_thread::sleep_for(wait_);
        --now_;
        // substr(11) skips "/book/1/7/c", and stoi stops at the dot, so "/book/1/7/c12.html" gives
        // 12.
        response.body = ChapterPage("7", std::stoi(request.target.substr(11)));
        return response;
    }

    int chapters_;
    std::chrono::milliseconds wait_;
    std::atomic<int> now_{0};
    std::atomic<int> highest_{0};
    // Declared last, so the server is built after the fields Answer reads and destroyed before
    // them.
    LoopbackServer server_{[this](const HttpRequest& r) { return Answer(r); }};
};

// Forty chapters held 20 ms each give the download room to fill every slot. The peak must reach
// the per-site limit exactly and never pass it.
TEST_F(BookDownloadTest, AsksTheSiteForAtMostFourChaptersAtOnce) {
    CountingSite counting(40, 20ms);
    const DownloadRun run =
        Download(books, Book("7", TestProfile(Gb("测试书库"), counting.Base())));
    EXPECT_EQ(run.end, DownloadEnd::Complete);
    EXPECT_EQ(counting.Highest(), kMaxRequestsPerSite);
}

// The site's own profile asks for 1 request at a time, 100 ms apart. The download must keep to
// that even though its own limit is higher.
TEST_F(BookDownloadTest, ASitesPaceHoldsOverTheDownloadsOwnLimit) {
    CountingSite counting(6, 1ms);
    SiteProfile profile = TestProfile(Gb("测试书库"), counting.Base());
    profile.requestInterval = "100";
    profile.maxConcurrentRequests = "1";
    const auto start = std::chrono::steady_clock::now();
    const DownloadRun run = Download(books, Book("7", profile));
    EXPECT_EQ(run.end, DownloadEnd::Complete);
    EXPECT_EQ(counting.Highest(), 1);
    // The catalogue and six chapters, each started 100 ms after the one before.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 600ms);
}

// Four kinds of failure are set up: a stall, an empty answer, a 500 and a connection reset. Each
// failing chapter must be tried kChapterTries times and then listed as failed. A later run must
// fetch only what is missing.
TEST_F(BookDownloadTest, AChapterThatFailsIsTriedTwiceMoreThenListedAndTheNextRunTakesItUp) {
    site.SetChapterCount("100", 10);
    // 3 s is longer than the 2 s time-out that Download passes.
    site.Put("/book/1/100/c3.html", "", 3s); // stalls past the time-out, every time
    site.Put("/book/1/100/c9.html", "");     // answers, with nothing
    // Chapter 5 comes from a site that answers 500, chapter 7 from one that resets mid-body,
    // until they are mended; the book's own addresses lead there by redirection.
    std::atomic<bool> mended{false};
    // `mended` is atomic because the server reads it on its own thread while the test sets it.
    LoopbackServer flaky([&](const HttpRequest& request) {
        HttpResponse response;
        if (mended) {
            response.body = ChapterPage("100", request.target == "/c5.html" ? 5 : 7);
        } else if (request.target == "/c5.html") {
            response.status = 500;
            response.reason = "Internal Server Error";
        } else {
            response.body = std::string(4000, 'x');
            // Sends 10 of the 4000 bytes and then closes, so the body ends early.
            response.closeAfterBodyBytes = 10;
        }
        return response;
    });
    // Every book address goes through this server. Chapters 5 and 7 are sent to `flaky` and
    // everything else to the same path on the test site, so `front` sees every request of both
    // runs.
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
    // Drops the trailing slash, as Base() does.
    std::string frontBase = front.Url("/");
    frontBase.pop_back();
    const BookToDownload book = Book("100", TestProfile(Gb("测试书库"), frontBase));

    const DownloadRun first = Download(books, book);
    EXPECT_EQ(first.end, DownloadEnd::ChaptersFailed);
    EXPECT_EQ(first.failed, (std::vector<int>{3, 5, 7, 9}));
    // Six of the ten chapters are stored: 10 minus the four failed ones.
    EXPECT_EQ(first.progress.back(), std::make_pair(6, 10));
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
    // Only requests made after this point count, so the check below covers the second run alone.
    const size_t before = front.Requests().size();
    const DownloadRun second = Download(books, book);
    EXPECT_EQ(second.end, DownloadEnd::Complete);
    std::multiset<std::string> asked;
    const std::vector<HttpRequest> requests = front.Requests();
    for (size_t i = before; i < requests.size(); ++i)
        asked.insert(requests[i].target);
    // Each target appears once: the catalogue, then only the four chapters that failed, and none
    // of the six already stored.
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
    // Cancels once six chapters are stored. The 10 ms delay on every chapter keeps most of the 40
    // unfetched at that moment.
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
    // Exactly six rows were stored, so nothing was stored after Cancel.
    EXPECT_EQ(kept.size(), 6u);

    const size_t before = site.Targets().size();
    const DownloadRun resumed = Download(books, Book());
    EXPECT_EQ(resumed.end, DownloadEnd::Complete);
    // The resumed run counts the six kept chapters from its first report.
    EXPECT_EQ(resumed.progress.front(), std::make_pair(6, 40));
    // A request of the cancelled run may reach the site only now; it is for a chapter not
    // stored, like every one the second run asks for.
    const std::vector<std::string> targets = site.Targets();
    // A set drops repeated targets. The 35 expected are the catalogue plus the 34 chapters not
    // stored.
    const std::set<std::string> asked(targets.begin() + static_cast<long>(before), targets.end());
    for (const std::string& target : asked)
        EXPECT_FALSE(kept.count(target)) << target << " was fetched again";
    EXPECT_EQ(asked.size(), 1u + 34u);
}

// A catalogue page with no chapter links ends the run as NoCatalogue, and no book row is written.
TEST_F(BookDownloadTest, WithoutACatalogueNothingIsStored) {
    site.Put("/book/1/100/index.html", "<html>no chapters here</html>");
    EXPECT_EQ(Download(books, Book()).end, DownloadEnd::NoCatalogue);
    EXPECT_TRUE(books.ListBooks().empty());
}

// After a complete download the site is stopped, so every request would fail. Display, redraw with
// new settings, reopening from the shelf and moving to the next chapter must all be served from
// books.db.
TEST_F(BookDownloadTest, ACompleteCopyIsReadWithTheSiteStoppedAndOtherBooksStillAskTheSite) {
    reader.SetOfflineBooks(&books);
    site.SetChapterCount("100", 12);
    OpenBook("100", "1");
    reader.AddToBookshelf();
    TakeMessages();
    ASSERT_EQ(Download(books, Book()).end, DownloadEnd::Complete);
    site.Stop();

    // Chapter display, the settings redraw and reopening from the shelf, all from the copy.
    reader.ShowChapter(5);
    EXPECT_EQ(ShownPage(), ChapterPageText(-1, -1, ChapterTitle("100", 5), ChapterBody("100", 5)));
    EXPECT_EQ(reader.Session().CurrentChapterTitle, ChapterTitle("100", 5));
    reader.ChooseFontSize(1);
    reader.ChooseBackground(2);
    EXPECT_EQ(ShownPage(), ChapterPageText(2, 1, ChapterTitle("100", 5), ChapterBody("100", 5)));

    // The lists are emptied so that LoadBookmark must refill them from the copy's catalogue.
    view.chapterList.DeleteAllRows();
    view.pageList.DeleteAllRows();
    view.bookshelf.SelectRow(0);
    reader.LoadBookmark();
    EXPECT_EQ(view.chapterList.RowCount(), 12);
    EXPECT_EQ(view.chapterList.CellText(11, 0), ChapterTitle("100", 11));
    EXPECT_EQ(view.pageList.CellText(11, 0), "c11.html");
    // The copy's catalogue is the model the site's would be: the same entries and addresses.
    const std::vector<CatalogueEntry>& stored = reader.Session().Catalogue.entries;
    ASSERT_EQ(stored.size(), 12u);
    EXPECT_EQ(stored[11], (CatalogueEntry{"c11.html", ChapterTitle("100", 11),
                                          Base() + "/book/1/100/c11.html"}));
    EXPECT_EQ(view.chapterList.SelectedRow(), 5);
    EXPECT_EQ(ShownPage(), ChapterPageText(2, 1, ChapterTitle("100", 5), ChapterBody("100", 5)));
    reader.NextChapter();
    EXPECT_EQ(ShownPage(), ChapterPageText(2, 1, ChapterTitle("100", 6), ChapterBody("100", 6)));
    // Moving on from the copy still rewrites the shelf record's chapter title, column 3.
    EXPECT_EQ(ShelfRecords()[0][3], ChapterTitle("100", 6));
}

// An incomplete copy is not used for display, so every ShowChapter requests the chapter again. A
// complete copy is used only when the session's chapter list address matches the stored one.
TEST_F(BookDownloadTest, ABookWithoutACompleteCopyIsFetchedAnewAtEveryDisplay) {
    reader.SetOfflineBooks(&books);
    site.SetChapterCount("100", 4);
    // Chapter 2 stalls past the time-out, so the copy stays incomplete.
    site.Put("/book/1/100/c2.html", "", 3s);
    ASSERT_EQ(Download(books, Book()).end, DownloadEnd::ChaptersFailed);
    site.Put("/book/1/100/c2.html", ChapterPage("100", 2));
    OpenBook("100", "1");
    reader.ShowChapter(1);
    reader.ShowChapter(1);
    // The 1 is the download's request and the 2 are the two displays.
    EXPECT_EQ(site.RequestsFor("/book/1/100/c1.html"), 1 + 2);
    EXPECT_EQ(ShownPage(), ChapterPageText(-1, -1, ChapterTitle("100", 1), ChapterBody("100", 1)));

    // The same name at another address is another book: its copy is not used.
    ASSERT_EQ(Download(books, Book()).end, DownloadEnd::Complete);
    reader.Book().SessionForTests().ChapterListUrl += "?other";
    reader.ShowChapter(1);
    // Chapter 1 was already stored, so the second download did not ask for it. The single extra
    // request comes from the display under the altered address.
    EXPECT_EQ(site.RequestsFor("/book/1/100/c1.html"), 1 + 3);
}

// A 200 answer that is not the chapter (a soft-error page, a page cut short by a NUL byte, an
// empty body) is a failed try; an empty body stored by an earlier version is fetched again.
TEST_F(BookDownloadTest, APageWithoutTheBodyMarkersIsAFailedChapter) {
    site.SetChapterCount("100", 8);
    // A 200 answer with no title or content markers.
    site.Put("/book/1/100/c2.html", Gb("<html><body>访问过于频繁，请稍后再试</body></html>"));
    // The NUL byte sits inside the content div, cutting the page short.
    site.Put("/book/1/100/c4.html", "<html><body><h1>" + ChapterTitle("100", 4) +
                                        "</h1><div id=\"content\">" + Gb("前半") +
                                        std::string(1, '\0') + Gb("后半</div></body></html>"));
    // The content div is present but empty.
    site.Put("/book/1/100/c6.html",
             "<html><body><h1>" + ChapterTitle("100", 6) + "</h1><div id=\"content\"></div>");
    const DownloadRun first = Download(books, Book());
    EXPECT_EQ(first.end, DownloadEnd::ChaptersFailed);
    EXPECT_EQ(first.failed, (std::vector<int>{2, 4, 6}));
    // Five of eight are stored: chapters 2, 4 and 6 failed.
    EXPECT_EQ(first.progress.back(), std::make_pair(5, 8));
    for (int k : {2, 4, 6})
        EXPECT_EQ(site.RequestsFor("/book/1/100/" + ChapterFileName(k)), kChapterTries) << k;
    const std::optional<OfflineBook> partial = books.LoadBook(Gb("测试书库"), Gb("书0"));
    ASSERT_TRUE(partial);
    for (int k : {2, 4, 6})
        EXPECT_TRUE(partial->chapters[k].failed && !partial->chapters[k].stored) << k;

    for (int k : {2, 4, 6})
        site.Put("/book/1/100/" + ChapterFileName(k), ChapterPage("100", k));
    // Blanks the stored body of chapter 0 directly in the database, as an earlier version could
    // have left it.
    ASSERT_TRUE(Execute(dir.File("books.db"), "UPDATE chapters SET body = '' WHERE idx = 0"));
    const DownloadRun second = Download(books, Book());
    EXPECT_EQ(second.end, DownloadEnd::Complete);
    // 8 chapters minus the three failed ones and the blanked chapter 0 leaves 4 counted as stored
    // at the start.
    EXPECT_EQ(second.progress.front(), std::make_pair(4, 8));
    // One request from the first run and one re-fetch of the blank body.
    EXPECT_EQ(site.RequestsFor("/book/1/100/c0.html"), 2);
    const std::optional<OfflineBook> whole = books.LoadBook(Gb("测试书库"), Gb("书0"));
    ASSERT_TRUE(whole && whole->Complete());
    for (int k : {0, 2, 4, 6})
        EXPECT_EQ(whole->chapters[k].body, ChapterBody("100", k)) << k;
}

// A site that inserts a chapter after the first catalogue it serves.
class ShiftingSite {
public:
    // Thirty chapters. From the second catalogue onward, chapter 99 is inserted at row 10.
    static constexpr int kChapters = 30;
    static constexpr int kInsertedAt = 10;
    static constexpr int kInserted = 99;

    std::string Base() const {
        const std::string url = server_.Url("/");
        return url.substr(0, url.size() - 1);
    }
    int RequestsFor(const std::string& target) const {
        int n = 0;
        for (const HttpRequest& r : server_.Requests())
            n += r.target == target ? 1 : 0;
        return n;
    }
    static Text InsertedBody() { return Gb("插入的一章"); }

private:
    // Catalogue requests are counted so that only the first one served lacks the inserted row.
    HttpResponse Answer(const HttpRequest& request) {
        HttpResponse response;
        if (request.target == "/book/1/7/index.html") {
            std::vector<std::pair<std::string, Text>> rows;
            for (int k = 0; k < kChapters; ++k)
                rows.emplace_back(ChapterFileName(k), ChapterTitle("7", k));
            // Post-increment: the first call compares 0 and serves the original 30 rows, and every
            // later call serves 31.
            if (catalogues_++ > 0)
                rows.insert(rows.begin() + kInsertedAt, {ChapterFileName(kInserted), Gb("插入章")});
            response.body = CatalogueOf(rows);
            return response;
        }
        // Holds each chapter briefly so that the two downloads overlap.
        std::this_thread::sleep_for(15ms);
        // "/book/1/7/c99.html" gives 99 after the 11-character prefix.
        const int k = std::stoi(request.target.substr(11));
        response.body = k == kInserted ? "<h1>" + Gb("插入章") + "</h1><div id=\"content\">" +
                                             InsertedBody() + "</div>"
                                       : ChapterPage("7", k);
        return response;
    }

    std::atomic<int> catalogues_{0};
    LoopbackServer server_{[this](const HttpRequest& r) { return Answer(r); }};
};

// Two downloads of one book at once (two windows, or the tool beside the window), each with its
// own connection to books.db, while the site inserts a chapter between their catalogue reads:
// the second waits for the first, and every text lies in the row of its own address.
TEST_F(BookDownloadTest, TwoDownloadsOfOneBookStoreEachTextUnderItsOwnAddress) {
    // Two BookStore connections to the same books.db, one per download, started together.
    ShiftingSite shifting;
    const BookToDownload book = Book("7", TestProfile(Gb("测试书库"), shifting.Base()));
    BookStore otherConnection;
    ASSERT_TRUE(otherConnection.Open(dir.File("books.db")));
    BookDownload first(books, book, nullptr, 2s);
    BookDownload second(otherConnection, book, nullptr, 2s);
    std::optional<DownloadEnd> firstEnd, secondEnd;
    QObject::connect(&first, &BookDownload::Finished, [&](DownloadEnd end) { firstEnd = end; });
    QObject::connect(&second, &BookDownload::Finished, [&](DownloadEnd end) { secondEnd = end; });
    first.Start();
    second.Start();
    RunUntil([&] { return firstEnd && secondEnd; });
    EXPECT_EQ(firstEnd, DownloadEnd::Complete);
    EXPECT_EQ(secondEnd, DownloadEnd::Complete);

    const std::optional<OfflineBook> stored = books.LoadBook(Gb("测试书库"), Gb("书0"));
    ASSERT_TRUE(stored);
    // 31 rows: the catalogue read last, with the inserted chapter.
    ASSERT_EQ(stored->chapters.size(), ShiftingSite::kChapters + 1u);
    for (const OfflineChapter& c : stored->chapters) {
        // Takes the chapter number from the row's address, for example ".../c12.html" gives
        // "c12.html" and then 12. The body must be the one of that address, whatever the row
        // index.
        const std::string file = c.address.substr(c.address.rfind('/') + 1);
        const int k = std::stoi(file.substr(1));
        EXPECT_EQ(c.body,
                  k == ShiftingSite::kInserted ? ShiftingSite::InsertedBody() : ChapterBody("7", k))
            << "row " << c.index << " at " << c.address;
        EXPECT_EQ(c.title, k == ShiftingSite::kInserted ? Gb("插入章") : ChapterTitle("7", k));
    }
    EXPECT_EQ(stored->chapters[ShiftingSite::kInsertedAt].title, Gb("插入章"));
    // Each address is fetched once across both runs, so the second run reused what the first
    // stored.
    for (int k = 0; k < ShiftingSite::kChapters; ++k)
        EXPECT_EQ(shifting.RequestsFor("/book/1/7/" + ChapterFileName(k)), 1) << k;
    EXPECT_EQ(shifting.RequestsFor("/book/1/7/" + ChapterFileName(ShiftingSite::kInserted)), 1);
}

// A site that glitched never shrinks the copy: a 3-row catalogue is not stored at all, chapters
// no longer listed stay, and chapters moved to addresses that fail keep their text until the new
// addresses answer.
TEST_F(BookDownloadTest, ACopyNeverShrinksBecauseTheSiteGlitched) {
    const std::string index = "/book/1/100/index.html";
    site.SetChapterCount("100", 30);
    ASSERT_EQ(Download(books, Book()).end, DownloadEnd::Complete);
    const size_t before = site.Targets().size();

    // A catalogue of 3 rows against 30 stored counts as a glitch. Nothing is stored from it, the
    // doubts report 3 read and 30 kept, and only the catalogue is requested.
    site.Put(index, CataloguePage("100", 3));
    const DownloadRun shrunk = Download(books, Book());
    EXPECT_EQ(shrunk.end, DownloadEnd::Complete);
    EXPECT_TRUE(shrunk.doubts.shrunk);
    EXPECT_EQ(shrunk.doubts.readRows, 3);
    EXPECT_EQ(shrunk.doubts.keptRows, 30);
    EXPECT_EQ(shrunk.progress.back(), std::make_pair(30, 30));
    EXPECT_EQ(site.Targets().size(), before + 1); // the catalogue alone
    std::optional<OfflineBook> copy = books.LoadBook(Gb("测试书库"), Gb("书0"));
    ASSERT_TRUE(copy && copy->Complete());
    ASSERT_EQ(copy->chapters.size(), 30u);
    EXPECT_EQ(copy->chapters[29].title, ChapterTitle("100", 29));

    // Ten rows fewer is no glitch: the ten stay, shown as no longer listed.
    site.Put(index, CataloguePage("100", 20));
    const DownloadRun fewer = Download(books, Book());
    EXPECT_EQ(fewer.end, DownloadEnd::Complete);
    EXPECT_FALSE(fewer.doubts.shrunk);
    copy = books.LoadBook(Gb("测试书库"), Gb("书0"));
    ASSERT_TRUE(copy && copy->Complete());
    ASSERT_EQ(copy->chapters.size(), 30u);
    EXPECT_EQ(copy->chapters[19].title, ChapterTitle("100", 19));
    EXPECT_EQ(copy->chapters[20].title, ChapterTitle("100", 20) + kUnlistedNote);
    EXPECT_EQ(books.ListBooks()[0].unlisted, 10);

    // Every chapter moved to an address that fails: each keeps its text.
    std::vector<std::pair<std::string, Text>> moved;
    for (int k = 0; k < 30; ++k)
        moved.emplace_back(ChapterFileName(1000 + k), ChapterTitle("100", k));
    site.Put(index, CatalogueOf(moved));
    const DownloadRun failing = Download(books, Book());
    EXPECT_EQ(failing.end, DownloadEnd::ChaptersFailed);
    EXPECT_EQ(failing.failed.size(), 30u);
    // Every chapter failed, yet progress reports 30 of 30 and the copy stays complete, because
    // each row keeps its old text.
    EXPECT_EQ(failing.progress.back(), std::make_pair(30, 30));
    copy = books.LoadBook(Gb("测试书库"), Gb("书0"));
    ASSERT_TRUE(copy && copy->Complete());
    ASSERT_EQ(copy->chapters.size(), 30u);
    for (int k = 0; k < 30; ++k) {
        EXPECT_EQ(copy->chapters[k].body, ChapterBody("100", k)) << k;
        EXPECT_EQ(copy->chapters[k].title, ChapterTitle("100", k)) << k;
    }

    // Once the new addresses answer, their text takes the old one's place.
    site.SetChapterCount("100", 1030);
    EXPECT_EQ(Download(books, Book()).end, DownloadEnd::Complete);
    copy = books.LoadBook(Gb("测试书库"), Gb("书0"));
    ASSERT_TRUE(copy && copy->Complete());
    for (int k = 0; k < 30; ++k)
        EXPECT_EQ(copy->chapters[k].body, ChapterBody("100", 1000 + k)) << k;
}

// An address the catalogue lists many times is asked for once, and tried kChapterTries times in
// all when it fails; its text goes into every row that lists it.
TEST_F(BookDownloadTest, AnAddressListedManyTimesIsFetchedOnce) {
    // Nine rows over five addresses. Rows 1, 3 and 4 list c1; rows 2 and 6 list c3; rows 7 and 8
    // list c9, which the site lacks.
    std::vector<std::pair<std::string, Text>> rows;
    for (int k : {0, 1, 3, 1, 1, 2, 3, 9, 9})
        rows.emplace_back(ChapterFileName(k), ChapterTitle("100", k));
    site.SetChapterCount("100", 4); // c9 is missing
    site.Put("/book/1/100/index.html", CatalogueOf(rows));
    const DownloadRun run = Download(books, Book());
    EXPECT_EQ(run.end, DownloadEnd::ChaptersFailed);
    EXPECT_EQ(run.failed, (std::vector<int>{7, 8}));
    // Seven of nine rows are stored; rows 7 and 8 both fail with c9.
    EXPECT_EQ(run.progress.back(), std::make_pair(7, 9));
    for (int k : {0, 1, 2, 3})
        EXPECT_EQ(site.RequestsFor("/book/1/100/" + ChapterFileName(k)), 1) << k;
    // c9 is tried kChapterTries times in total, not once per row that lists it.
    EXPECT_EQ(site.RequestsFor("/book/1/100/c9.html"), kChapterTries);
    const std::optional<OfflineBook> copy = books.LoadBook(Gb("测试书库"), Gb("书0"));
    ASSERT_TRUE(copy);
    for (int row : {1, 3, 4})
        EXPECT_EQ(copy->chapters[row].body, ChapterBody("100", 1)) << row;
}

} // namespace
} // namespace veltrane::test
