// veltrane-book check-updates and update run as the real executable against a loopback site that
// gains chapters and posts a placeholder between runs, with a shelf in a real db1.mdb.

#include "reading/reading_fixture.h"
#include "reading/shelf/shelf_entry.h"
#include "store/book_store.h"
#include "support/tool_run.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace veltrane::test {
namespace {

// Two minutes for each run of the executable.
constexpr int kToolTimeoutMs = 120000;

// The page for chapter 13, served at c12.html, whose content contains the site's placeholder
// pattern, so a check counts it as a placeholder rather than as a new chapter.
const Text kPlaceholderPage = Gb("<h1>第13章</h1><div id=\"content\">手打中，请稍后</div>");

ToolRun Tool(std::initializer_list<std::string> words) {
    QStringList args;
    for (const std::string& w : words)
        args << QString::fromStdString(w);
    return RunTool(VELTRANE_BOOK_TOOL, args, kToolTimeoutMs);
}

class UpdateToolTest : public ReadingTest {
protected:
    // Every test starts from one site whose placeholder pattern is 手打中, book 100 with 10 chapters,
    // and 书甲 shelved with the title of index 9, so a first check finds nothing new.
    UpdateToolTest() {
        SiteProfile profile = TestProfile(Gb("测试书库"), Base());
        profile.placeholderPattern = Gb("手打中");
        AddSite(profile);
        site.SetChapterCount("100", 10);
        Shelve({Gb("书甲"), Gb("作者甲"), "100", ChapterTitle("100", 9), "1", "9", Gb("测试书库")});
    }
    void Shelve(const ShelfEntry& entry) {
        readerStore.OpenTable(Gb("书签列表"));
        readerStore.AddRecord();
        WriteShelfEntry(readerStore, entry);
        readerStore.Update();
    }
    std::string Dir() const { return dir.Path().string(); }
    // Counts the requests the loopback site has received for this book's chapter pages, which
    // shows how many chapters a run actually fetched.
    int ChapterRequests() const {
        int n = 0;
        for (const std::string& target : site.Targets())
            n += target.starts_with("/book/1/100/c") ? 1 : 0;
        return n;
    }
};

TEST_F(UpdateToolTest, ChecksTheShelfAndFetchesOnlyWhatIsNew) {
    // The shelf file's bytes are kept so the test can show that check-updates does not change
    // db1.mdb.
    const std::string db1Before = ReadFileBytes(dir.File("db1.mdb"));
    const ToolRun first = Tool({"check-updates", "--data-dir", Dir()});
    EXPECT_EQ(first.code, 0) << first.err;
    EXPECT_EQ(first.out, "测试书库\t书甲\t0 new\t0 placeholders\t第10章 风起100\n");

    // Two chapters and a placeholder later.
    site.SetChapterCount("100", 13);
    site.Put("/book/1/100/c12.html", kPlaceholderPage);
    const ToolRun second = Tool({"check-updates", "--data-dir", Dir(), "--json"});
    EXPECT_EQ(second.code, 0) << second.err;
    const QJsonArray books = QJsonDocument::fromJson(QByteArray::fromStdString(second.out)).array();
    ASSERT_EQ(books.size(), 1) << second.out;
    const QJsonObject book = books[0].toObject();
    EXPECT_EQ(book["site"].toString().toStdString(), "测试书库");
    EXPECT_EQ(book["checked"].toBool(), true);
    EXPECT_EQ(book["new"].toInt(), 2);
    EXPECT_EQ(book["placeholders"].toInt(), 1);
    EXPECT_EQ(book["newest"].toString().toStdString(), "第13章 风起100");
    EXPECT_EQ(ReadFileBytes(dir.File("db1.mdb")), db1Before);

    // The first update downloads the book; the next fetches the placeholder and the new chapter.
    const ToolRun whole = Tool({"update", "--data-dir", Dir(), "书甲"});
    EXPECT_EQ(whole.code, 0) << whole.err;
    // The placeholder turns into the real chapter and a fourteenth chapter is added. The update
    // with no book name is expected to request exactly c12 and c13, to report one chapter as newly
    // stored, and to end with both real bodies in books.db.
    site.Put("/book/1/100/c12.html", ChapterPage("100", 12));
    site.SetChapterCount("100", 14);
    const int before = ChapterRequests();
    const ToolRun update = Tool({"update", "--data-dir", Dir()});
    EXPECT_EQ(update.code, 0) << update.err;
    EXPECT_EQ(update.out, "更新完成 《书甲》 14 章，新存 1 章\n");
    EXPECT_EQ(ChapterRequests() - before, 2);
    BookStore copies;
    ASSERT_TRUE(copies.Open(dir.File("books.db")));
    const std::optional<OfflineBook> copy = copies.LoadBook(Gb("测试书库"), Gb("书甲"));
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->chapters.size(), 14u);
    EXPECT_EQ(copy->chapters[12].body, ChapterBody("100", 12));
    EXPECT_EQ(copy->chapters[13].body, ChapterBody("100", 13));
}

TEST_F(UpdateToolTest, ABookThatCannotBeCheckedFailsTheRunAndTheOthersAreChecked) {
    // A shelf entry for a site that has no profile in sk.mdb. The run exits 1, but the first book
    // is still checked and printed before the error line.
    Shelve({Gb("书乙"), Gb("作者乙"), "200", "", "1", "0", Gb("已删书库")});
    const ToolRun run = Tool({"check-updates", "--data-dir", Dir()});
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_EQ(run.out, "测试书库\t书甲\t0 new\t0 placeholders\t第10章 风起100\n"
                       "已删书库\t书乙\tcannot be checked: 书库已删除 (sk.mdb has no profile of "
                       "the site)\n");
}

// Two updates of one book at once: one stores the chapters, the other waits for the book's claim
// and finds them stored. Between them they say each chapter was newly stored once.
TEST_F(UpdateToolTest, TwoUpdatesAtOnceEachSayWhatTheyStored) {
    // 40 chapters, each delayed by 50 ms, make one download take at least 2 s, so the two
    // processes started back to back overlap.
    site.SetChapterCount("100", 40);
    for (int k = 0; k < 40; ++k)
        site.Slow("/book/1/100/c" + std::to_string(k) + ".html", std::chrono::milliseconds(50));
    const QStringList args{"update", "--data-dir", QString::fromStdString(Dir()), "书甲"};
    QProcess first, second;
    first.start(VELTRANE_BOOK_TOOL, args);
    second.start(VELTRANE_BOOK_TOOL, args);
    const ToolRun a = FinishTool(first, kToolTimeoutMs);
    const ToolRun b = FinishTool(second, kToolTimeoutMs);
    ASSERT_EQ(a.code, 0) << a.err;
    ASSERT_EQ(b.code, 0) << b.err;
    // Reads the number after "章，新存 "; for example, "更新完成 《书甲》 14 章，新存 1 章" gives 1. A missing line
    // gives -1, so the sum check fails.
    const auto newlyStored = [](const std::string& out) {
        const std::string lead = "章，新存 ";
        const std::size_t at = out.find(lead);
        return at == std::string::npos ? -1 : std::stoi(out.substr(at + lead.size()));
    };
    // Together the two runs stored each chapter once, and the site served exactly 40 chapter
    // pages, so neither run fetched a chapter the other had already stored.
    EXPECT_EQ(newlyStored(a.out) + newlyStored(b.out), 40) << a.out << b.out;
    EXPECT_EQ(ChapterRequests(), 40);
}

// A catalogue that shrank from 30 rows to 7: `update` says what `download` says, and exits as it
// does.
TEST_F(UpdateToolTest, UpdateAndDownloadSayTheSameOfAShrunkCatalogue) {
    site.SetChapterCount("100", 30);
    // The search page lists the book, so the download command can find it on the site by name.
    site.Put("/search", BookRow(Gb("书甲"), Gb("作者甲"), "100", "1"));
    ASSERT_EQ(Tool({"update", "--data-dir", Dir(), "书甲"}).code, 0);
    // After 30 chapters are stored, the catalogue shrinks to 7. Both commands must print the same
    // warning on stderr, keep the stored 30-chapter catalogue, and exit with the same code.
    site.SetChapterCount("100", 7);
    const ToolRun update = Tool({"update", "--data-dir", Dir(), "书甲"});
    const ToolRun download = Tool({"download", "--data-dir", Dir(), "测试书库", "书甲"});
    const std::string doubt =
        "veltrane-book: 目录异常 《书甲》 新目录仅 7 章，沿用已存目录 30 章\n";
    EXPECT_EQ(update.err, doubt);
    EXPECT_EQ(download.err, doubt);
    EXPECT_EQ(update.code, download.code);
    EXPECT_EQ(update.out, "更新完成 《书甲》 30 章，新存 0 章\n");
}

TEST_F(UpdateToolTest, BadUsageExitsWithTwo) {
    const std::string d = Dir();
    // Each run is a usage error: no --data-dir, an extra argument, an unknown --book option, two
    // book names, a name not on the shelf, and a data directory that does not exist.
    for (const ToolRun& run :
         {Tool({"check-updates"}), Tool({"check-updates", "--data-dir", d, "extra"}),
          Tool({"check-updates", "--data-dir", d, "--book", "1"}),
          Tool({"update", "--data-dir", d, "a", "b"}), Tool({"update", "--data-dir", d, "无此书"}),
          Tool({"check-updates", "--data-dir", dir.File("missing")})})
        EXPECT_EQ(run.code, 2) << run.err;
}

} // namespace
} // namespace veltrane::test
