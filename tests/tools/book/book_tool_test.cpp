// veltrane-book run as the real executable: downloads from loopback sites into books.db in a
// temporary data directory, a download killed with SIGKILL and resumed, listing, bad usage.

#include "reading/reading_fixture.h"
#include "reading/shelf/book_download.h"
#include "reading/shelf/shelf_entry.h"
#include "store/book_store.h"
#include "store/db_probe.h"
#include "support/failing_sites.h"
#include "support/tool_run.h"

#include <QProcess>

#include <set>

#include <thread>

namespace veltrane::test {
namespace {

using namespace std::chrono_literals;

// Downloads and epubcheck's Java start can be slow on a loaded machine.
constexpr int kToolTimeoutMs = 120000;

// Waits for a QProcess started by the test itself, here the epubcheck run, with the same limit as
// the tool runs.
ToolRun Finish(QProcess& process) {
    return FinishTool(process, kToolTimeoutMs);
}

// fromStdString reads each word as UTF-8, so the Chinese site and book names reach the tool as
// UTF-8 arguments.
QStringList Args(std::initializer_list<std::string> words) {
    QStringList args;
    for (const std::string& w : words)
        args << QString::fromStdString(w);
    return args;
}

ToolRun Tool(const QStringList& args) {
    return RunTool(VELTRANE_BOOK_TOOL, args, kToolTimeoutMs);
}

class BookToolTest : public ReadingTest {
protected:
    // Both search results carry the same second id "1" and differ in their ids 100 and 200. --book
    // picks a result by its position, so "2" means 书乙, id 200.
    BookToolTest() {
        AddTestSite();
        site.Put("/search", BookRow(Gb("书甲"), Gb("作者甲"), "100", "1") +
                                BookRow(Gb("书乙"), Gb("作者乙"), "200", "1"));
    }
    // Without extra no --book is passed, and the tests that set chapters for id 100 show that the
    // tool then downloads the first result, 书甲.
    QStringList Download(const std::string& extra = {}) const {
        QStringList args = Args({"download", "--data-dir", dir.Path().string(), "测试书库", "书"});
        if (!extra.empty())
            args << "--book" << QString::fromStdString(extra);
        return args;
    }
    int StoredChapters() const {
        // Before the tool has made books.db, or its tables, the probe reads an error: none yet.
        const auto rows = Query(dir.File("books.db"), "SELECT count(body) FROM chapters");
        // A count is taken only from exactly one row of one cell that holds nothing but digits; an
        // error text from the probe fails this check and reads as zero.
        const bool counted = rows.size() == 1 && rows[0].size() == 1 &&
                             rows[0][0].find_first_not_of("0123456789") == std::string::npos;
        return counted ? std::stoi(rows[0][0]) : 0;
    }
};

TEST_F(BookToolTest, DownloadsTheChosenResultAndListsIt) {
    // Book 200 gets 25 chapters. The progress line counts them from 1 (25/25), while the stored
    // chapters are indexed from 0, so index 24 is the last one.
    site.SetChapterCount("200", 25);
    const ToolRun run = Tool(Download("2"));
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("下载中 《书乙》 25/25"), std::string::npos) << run.out;

    BookStore books;
    ASSERT_TRUE(books.Open(dir.File("books.db")));
    const std::optional<OfflineBook> book = books.LoadBook(Gb("测试书库"), Gb("书乙"));
    ASSERT_TRUE(book);
    EXPECT_TRUE(book->Complete());
    EXPECT_EQ(book->author, Gb("作者乙"));
    EXPECT_EQ(book->chapters[24].body, ChapterBody("200", 24));

    const ToolRun list = Tool(Args({"list", "--data-dir", dir.Path().string()}));
    EXPECT_EQ(list.code, 0) << list.err;
    // The list gives site, book, author, stored/total and the failed count, separated by tabs, one
    // line per book.
    EXPECT_EQ(list.out, "测试书库\t书乙\t作者乙\t25/25\t0 failed\n");

    // Exported as TXT and as an EPUB that epubcheck accepts.
    const std::string d = dir.Path().string();
    const ToolRun txt =
        Tool(Args({"export", "--data-dir", d, "测试书库", "书乙", "--txt", dir.File("书乙.txt")}));
    EXPECT_EQ(txt.code, 0) << txt.err;
    const std::string text = ReadFileBytes(dir.File("书乙.txt"));
    EXPECT_NE(text.find("第25章 风起200"), std::string::npos);
    EXPECT_NE(text.find("正文200-24"), std::string::npos);
    const ToolRun epub = Tool(
        Args({"export", "--data-dir", d, "测试书库", "书乙", "--epub", dir.File("书乙.epub")}));
    EXPECT_EQ(epub.code, 0) << epub.err;
    // epubcheck runs from a fixed jar path through java. Merged channels put its stderr into out,
    // so the success text and any error show up in one string.
    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start("java", {"-jar", "/usr/share/java/epubcheck.jar",
                         QString::fromStdString(dir.File("书乙.epub"))});
    const ToolRun checked = Finish(check);
    EXPECT_EQ(checked.code, 0) << checked.out;
    EXPECT_NE(checked.out.find("No errors or warnings detected"), std::string::npos) << checked.out;

    const ToolRun unknown =
        Tool(Args({"export", "--data-dir", d, "测试书库", "书丙", "--txt", dir.File("书丙.txt")}));
    // Exporting a book that books.db does not hold gives exit 1 and leaves no file behind.
    EXPECT_EQ(unknown.code, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.File("书丙.txt")));
}

TEST_F(BookToolTest, FailedChaptersAreNamedAndGiveExitOne) {
    site.SetChapterCount("100", 6);
    // A second site whose chapter pages lie on a host that resets every connection mid-body.
    LoopbackServer resetting([](const HttpRequest&) {
        // Every answer promises a 1000-byte body but is closed after 5 bytes of it, so every
        // chapter fetch from this server fails.
        HttpResponse response;
        response.body = std::string(1000, 'x');
        response.closeAfterBodyBytes = 5;
        return response;
    });
    // Url("/") minus its trailing '/' is the resetting server's base. Only the chapter prefix
    // points there; search and catalogue stay on the test site through Base().
    std::string broken = resetting.Url("/");
    broken.pop_back();
    SiteProfile profile = TestProfile(Gb("坏书库"), Base());
    profile.chapterUrlPrefixTemplate = broken + Gb("/book/文章子序号/文章序号/");
    AddSite(profile);

    const ToolRun run = Tool(Args({"download", "--data-dir", dir.Path().string(), "坏书库", "书"}));
    EXPECT_EQ(run.code, 1);
    // Messages number chapters from 1, so the first chapter, c0, is "chapter 1".
    EXPECT_NE(run.err.find("chapter 1 failed: 第1章 风起100"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("6 of 6 chapters failed"), std::string::npos) << run.err;
    // Each of the 6 chapters is tried exactly kChapterTries times; fewer would mean giving up
    // early, more would mean retrying without end.
    EXPECT_EQ(resetting.Requests().size(), 6u * kChapterTries);
}

TEST_F(BookToolTest, ADownloadKilledWithSigkillLosesAtMostItsChaptersInFlightAndResumes) {
    // 300 chapters, each slowed by 15ms, keep the download running long enough to kill it after
    // about 40 are stored.
    constexpr int kChapters = 300;
    site.SetChapterCount("100", kChapters);
    for (int k = 0; k < kChapters; ++k)
        site.Slow("/book/1/100/c" + std::to_string(k) + ".html", 15ms);

    QProcess process;
    process.start(VELTRANE_BOOK_TOOL, Download());
    ASSERT_TRUE(process.waitForStarted());
    // Polls every 10ms at most 3000 times, roughly 30 seconds, until books.db holds at least 40
    // chapters.
    for (int i = 0; i < 3000 && StoredChapters() < 40; ++i)
        std::this_thread::sleep_for(10ms);
    process.kill(); // SIGKILL
    ASSERT_TRUE(process.waitForFinished());
    ASSERT_EQ(process.exitStatus(), QProcess::CrashExit);

    // After the SIGKILL the database must still pass SQLite's integrity check, with "ok" as its
    // only row.
    EXPECT_EQ(Query(dir.File("books.db"), "PRAGMA integrity_check"),
              (std::vector<std::vector<std::string>>{{"ok"}}));
    const int stored = StoredChapters();
    // At least 40 and fewer than all 300 chapters are stored, which shows the kill came in the
    // middle of the download.
    ASSERT_GE(stored, 40);
    ASSERT_LT(stored, kChapters);
    // What was stored before the kill is whole, and is not fetched again.
    BookStore books;
    ASSERT_TRUE(books.Open(dir.File("books.db")));
    const std::optional<OfflineBook> partial = books.LoadBook(Gb("测试书库"), Gb("书甲"));
    ASSERT_TRUE(partial);
    std::set<std::string> kept;
    // Every chapter marked as stored must have its whole body, and its path is kept so the resumed
    // run can be checked for fetching it again.
    for (const OfflineChapter& c : partial->chapters) {
        if (!c.stored)
            continue;
        EXPECT_EQ(c.body, ChapterBody("100", c.index));
        kept.insert("/book/1/100/c" + std::to_string(c.index) + ".html");
    }

    // Requests up to this count came from the killed run; only targets after it are checked
    // against the kept paths.
    const size_t before = site.Requests().size();
    const ToolRun resumed = Tool(Download());
    EXPECT_EQ(resumed.code, 0) << resumed.err;
    // The resumed run's progress starts from exactly the count stored before the kill.
    EXPECT_NE(resumed.out.find("下载中 《书甲》 " + std::to_string(stored) + "/300"),
              std::string::npos);
    const std::vector<std::string> targets = site.Targets();
    for (size_t i = before; i < targets.size(); ++i)
        EXPECT_FALSE(kept.count(targets[i])) << targets[i] << " was fetched again";
    EXPECT_EQ(StoredChapters(), kChapters);
}

TEST_F(BookToolTest, BadUsageGivesExitTwoAndTouchesNothing) {
    const std::string d = dir.Path().string();
    // Each case is wrong usage: no command, an unknown one, a missing --data-dir or keyword, a
    // --book that is 0, not a number or has no value, an unknown site, a missing directory, extra
    // words or another command's option for list, list before books.db exists, and export with no
    // format, with both formats or without a book name.
    const std::vector<QStringList> cases = {
        {},
        Args({"fetch", "--data-dir", d}),
        Args({"download", "测试书库", "书"}),
        Args({"download", "--data-dir", d, "测试书库"}),
        Args({"download", "--data-dir", d, "测试书库", "书", "--book", "0"}),
        Args({"download", "--data-dir", d, "测试书库", "书", "--book", "x"}),
        Args({"download", "--data-dir", d, "测试书库", "书", "--book"}),
        Args({"download", "--data-dir", d, "没有的书库", "书"}),
        Args({"download", "--data-dir", d + "/nowhere", "测试书库", "书"}),
        Args({"list", "--data-dir", d, "extra"}),
        Args({"list", "--data-dir", d, "--epub", "x"}),
        Args({"list", "--data-dir", d}), // no books.db yet
        Args({"export", "--data-dir", d, "测试书库", "书甲"}),
        Args({"export", "--data-dir", d, "测试书库", "书甲", "--txt", "a", "--epub", "b"}),
        Args({"export", "--data-dir", d, "测试书库", "--txt", "a"}),
    };
    for (const QStringList& args : cases) {
        const ToolRun run = Tool(args);
        EXPECT_EQ(run.code, 2) << args.join(' ').toStdString() << "\n" << run.err;
        EXPECT_FALSE(run.err.empty()) << args.join(' ').toStdString();
    }
    // Not one of the cases creates books.db or sends a request to the site.
    EXPECT_FALSE(std::filesystem::exists(dir.File("books.db")));
    EXPECT_TRUE(site.Requests().empty());
}

// list and export only read books.db: a damaged file, or another program's, is named in a clear
// error with exit 1 and left byte for byte as it was; a good file in another journal mode keeps
// it.
TEST_F(BookToolTest, ListAndExportNeverChangeBooksDbAndNameAFileTheyCannotRead) {
    const std::string d = dir.Path().string();
    const std::string file = dir.File("books.db");
    {
        BookStore books;
        ASSERT_TRUE(books.Open(file));
        OfflineBook book;
        book.siteName = Gb("测试书库");
        book.bookName = Gb("书甲");
        OfflineChapter chapter;
        chapter.title = Gb("第一章");
        chapter.address = "c0.html";
        book.chapters.push_back(chapter);
        ASSERT_TRUE(books.SaveCatalogue(book, {"c0.html"}));
    }
    struct Case {
        const char* what;
        std::string sql; // run on the good file first; empty: the bytes below replace it
        std::string bytes;
        std::string error; // empty: the command works
    };
    // The cases run in order on the same file: first only its journal mode is changed, then the
    // same file is turned into another program's tables, then it is overwritten with bytes that
    // are no database at all.
    const Case cases[] = {
        {"ours in another journal mode", "PRAGMA journal_mode = DELETE;", "", ""},
        {"another program's database",
         "PRAGMA journal_mode = DELETE; DROP TABLE chapters; DROP TABLE books; "
         "CREATE TABLE notes (t); PRAGMA user_version = 7;",
         "", "it is not a books.db: it has no table \"books\" (user_version 7)"},
        {"not a database", "", "somebody's notes " + std::string(4096, 'x'),
         "it cannot be read as a database (file is not a database)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.sql.empty())
            ASSERT_TRUE(Execute(file, c.sql));
        else
            std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        // The bytes are read after the case's own change, so the comparison at the end covers only
        // what list and export did.
        const std::string before = ReadFileBytes(file);
        const ToolRun list = Tool(Args({"list", "--data-dir", d}));
        const ToolRun txt =
            Tool(Args({"export", "--data-dir", d, "测试书库", "书甲", "--txt", dir.File("x.txt")}));
        // For a readable file neither command may report "cannot be read"; for the others both
        // must exit 1 with exactly the one line naming the file and print nothing on stdout.
        for (const ToolRun* run : {&list, &txt}) {
            if (c.error.empty()) {
                EXPECT_EQ(run->err.find("cannot be read"), std::string::npos) << run->err;
                continue;
            }
            EXPECT_EQ(run->code, 1) << run->err;
            EXPECT_EQ(run->err, "veltrane-book: " + file + " cannot be read: " + c.error + "\n");
            EXPECT_EQ(run->out, "");
        }
        if (c.error.empty()) {
            EXPECT_EQ(list.out, "测试书库\t书甲\t\t0/1\t0 failed\n");
        }
        EXPECT_EQ(ReadFileBytes(file), before);
        // The TXT exists exactly when the command works, and it is removed so that the next case
        // starts without it.
        EXPECT_EQ(std::filesystem::exists(dir.File("x.txt")), c.error.empty());
        std::filesystem::remove(dir.File("x.txt"));
    }
}

// A soft-error page answered with 200 is a failed chapter: exit one, and the message counts it.
TEST_F(BookToolTest, AChapterPageWithoutItsMarkersFailsTheDownload) {
    site.SetChapterCount("100", 5);
    // c3.html is the fourth chapter: its soft-error page lacks the chapter markers, so 1 of the 5
    // fails and the other 4 are stored.
    site.Put("/book/1/100/c3.html", Gb("<html><body>访问过于频繁</body></html>"));
    const ToolRun run = Tool(Download());
    EXPECT_EQ(run.code, 1) << run.out;
    EXPECT_EQ(run.out.find("下载完成"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("chapter 4 failed: 第4章 风起100"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("1 of 5 chapters failed"), std::string::npos) << run.err;
    EXPECT_EQ(StoredChapters(), 4);
}

// The copy is never cut down to a glitching catalogue, and the reader is told; chapters the
// site no longer lists are kept and shown as such.
TEST_F(BookToolTest, AShrunkenCatalogueKeepsTheCopyAndSaysSo) {
    const std::string d = dir.Path().string();
    site.SetChapterCount("100", 30);
    // A full 30-chapter download comes first; a new catalogue of 3 then keeps the stored 30, warns
    // on stderr, and still exits 0 with 下载完成.
    ASSERT_EQ(Tool(Download()).code, 0);
    site.Put("/book/1/100/index.html", CataloguePage("100", 3));
    const ToolRun shrunk = Tool(Download());
    EXPECT_EQ(shrunk.code, 0) << shrunk.err;
    EXPECT_NE(shrunk.err.find("目录异常 《书甲》 新目录仅 3 章，沿用已存目录 30 章"),
              std::string::npos)
        << shrunk.err;
    EXPECT_NE(shrunk.out.find("下载完成 《书甲》 30 章"), std::string::npos) << shrunk.out;
    EXPECT_EQ(Tool(Args({"list", "--data-dir", d})).out,
              "测试书库\t书甲\t作者甲\t30/30\t0 failed\n");

    // 20 chapters raise no 目录异常 warning, yet the 10 chapters past the 20th are counted as no
    // longer listed. The TXT marks 第21章, index 20, as out of the catalogue and still holds the
    // body of index 29.
    site.Put("/book/1/100/index.html", CataloguePage("100", 20));
    const ToolRun fewer = Tool(Download());
    EXPECT_EQ(fewer.code, 0) << fewer.err;
    EXPECT_EQ(fewer.err.find("目录异常"), std::string::npos) << fewer.err;
    EXPECT_EQ(Tool(Args({"list", "--data-dir", d})).out,
              "测试书库\t书甲\t作者甲\t30/30\t0 failed\t10 no longer listed\n");
    const ToolRun txt =
        Tool(Args({"export", "--data-dir", d, "测试书库", "书甲", "--txt", dir.File("书甲.txt")}));
    EXPECT_EQ(txt.code, 0) << txt.err;
    const std::string text = ReadFileBytes(dir.File("书甲.txt"));
    EXPECT_NE(text.find("第21章 风起100（已不在目录中）"), std::string::npos);
    EXPECT_NE(text.find("正文100-29"), std::string::npos);
}

// A catalogue that goes on past the page limit is not a whole catalogue: no "下载完成", exit one.
TEST_F(BookToolTest, ACatalogueCutAtThePageLimitIsReportedAsCut) {
    SiteProfile profile = TestProfile(Gb("长目录书库"), Base());
    // Only this profile follows next-page links; the index page links to p1, and each page links
    // to the next, so the chain never ends.
    profile.catalogueNextPagePattern = "<a class=\"next\" href=\"(.*?)\">";
    AddSite(profile);
    const auto next = [](int n) {
        return "<a class=\"next\" href=\"p" + std::to_string(n) + ".html\">";
    };
    site.SetChapterCount("100", 3);
    site.Put("/book/1/100/index.html", CataloguePage("100", 3) + next(1));
    // Every page up to kMaxCataloguePages exists. The index page plus p1 to
    // p(kMaxCataloguePages-1) reaches the limit, so the last of these is fetched once and
    // p(kMaxCataloguePages) never is. The 3 chapters from the index page are still stored.
    for (int n = 1; n <= kMaxCataloguePages; ++n)
        site.Put("/book/1/100/p" + std::to_string(n) + ".html", "<html>" + next(n + 1) + "</html>");

    const ToolRun run =
        Tool(Args({"download", "--data-dir", dir.Path().string(), "长目录书库", "书"}));
    EXPECT_EQ(run.code, 1) << run.out;
    EXPECT_EQ(run.out.find("下载完成"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("目录不全 《书甲》 目录超过 500 页"), std::string::npos) << run.err;
    EXPECT_EQ(site.RequestsFor("/book/1/100/p" + std::to_string(kMaxCataloguePages - 1) + ".html"),
              1);
    EXPECT_EQ(site.RequestsFor("/book/1/100/p" + std::to_string(kMaxCataloguePages) + ".html"), 0);
    EXPECT_EQ(StoredChapters(), 3);

    // `update` of the shelved book says the same, and fails the same.
    readerStore.OpenTable(Gb("书签列表"));
    readerStore.AddRecord();
    WriteShelfEntry(readerStore, {Gb("书甲"), Gb("作者甲"), "100", "", "1", "0", Gb("长目录书库")});
    readerStore.Update();
    const ToolRun update = Tool(Args({"update", "--data-dir", dir.Path().string(), "书甲"}));
    EXPECT_EQ(update.code, run.code) << update.out;
    EXPECT_EQ(update.out.find("更新完成"), std::string::npos) << update.out;
    EXPECT_EQ(update.err, run.err);
}

// A site that gives no answer is named with libcurl's reason; the reader's request to check the
// book name, which is the window's answer to an empty search, is not passed on.
TEST_F(BookToolTest, ASiteThatGivesNoAnswerIsReportedWithItsReasonNotAsAWrongBookName) {
    const SelfSignedTlsServer tls;
    // The four sites fail in different ways: a TLS server whose self-signed certificate is
    // refused, a port that refuses connections, a .invalid name that does not resolve, and a
    // search that works while the catalogue lies on the refusing port.
    const std::string refused = "http://127.0.0.1:" + std::to_string(RefusingPort());
    SiteProfile certificate = TestProfile(Gb("证书站"), Base());
    certificate.searchUrl = tls.Url() + "search";
    SiteProfile refusing = TestProfile(Gb("拒绝站"), Base());
    refusing.searchUrl = refused + "/search";
    SiteProfile unknown = TestProfile(Gb("无名站"), Base());
    unknown.searchUrl = "http://nonexistent.invalid/search";
    SiteProfile noCatalogue = TestProfile(Gb("无目录站"), Base());
    noCatalogue.chapterListUrlTemplate = refused + Gb("/book/文章子序号/文章序号/index.html");
    for (const SiteProfile& profile : {certificate, refusing, unknown, noCatalogue})
        AddSite(profile);
    const struct {
        const char* site;
        std::string said;
    } cases[] = {
        {"证书站", "the site did not answer the search: certificate not accepted: "},
        {"拒绝站", "the site did not answer the search: connection refused: "},
        {"无名站", "the site did not answer the search: name not resolved: "},
        {"无目录站", "could not be read: the last failure: connection refused: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.site);
        const ToolRun run =
            Tool(Args({"download", "--data-dir", dir.Path().string(), c.site, "书"}));
        EXPECT_EQ(run.code, 1);
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        // The reason comes from the failed connection, and the window's prompt to check the book
        // name must not appear, since the site gave no answer rather than an empty one.
        EXPECT_EQ(run.err.find("请检查输入的书名"), std::string::npos) << run.err;
    }
}

// Names and authors with terminal controls in them reach the terminal escaped, in the download's
// progress and in the list.
TEST_F(BookToolTest, ControlsInTitlesFromTheSiteAreShownEscaped) {
    // The name holds an escape sequence ended by BEL and the UTF-8 bytes C2 9B; the author holds
    // ESC and DEL. They pass through Gb before they go into the search page.
    const std::string name = "书\x1b]0;owned\x07甲\xc2\x9b"
                             "2J";
    const std::string author = "作者\x1b[2J\x7f";
    site.Put("/search", BookRow(Gb(name), Gb(author), "100", "1"));
    site.SetChapterCount("100", 3);
    // Raw means any byte below 0x20 other than newline and tab, DEL, or the pair C2 9B anywhere in
    // the output.
    const auto rawControls = [](const std::string& printed) {
        for (const char c : printed)
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') || c == 0x7f)
                return true;
        return printed.find("\xc2\x9b") != std::string::npos;
    };
    const std::string shownName = "书\\x1b]0;owned\\x07甲\\u009b2J";

    const ToolRun run = Tool(Download());
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_FALSE(rawControls(run.out + run.err)) << run.out;
    EXPECT_NE(run.out.find("下载中 《" + shownName + "》 3/3"), std::string::npos) << run.out;

    const ToolRun list = Tool(Args({"list", "--data-dir", dir.Path().string()}));
    EXPECT_EQ(list.code, 0) << list.err;
    EXPECT_EQ(list.out, "测试书库\t" + shownName + "\t作者\\x1b[2J\\u007f\t3/3\t0 failed\n");
}

} // namespace
} // namespace veltrane::test
