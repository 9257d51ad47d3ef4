// veltrane-book search run as the real executable over loopback sites: the merged books, each
// site's outcome, the JSON report and the exit codes.

#include "reading/reading_fixture.h"
#include "support/tool_run.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace veltrane::test {
namespace {

// Passed to RunTool as its limit in milliseconds; one search run covers three sites, one of them
// stopped, so a failing site must also be reported inside this time.
constexpr int kToolTimeoutMs = 60000;

ToolRun Tool(const QStringList& args) {
    return RunTool(VELTRANE_BOOK_TOOL, args, kToolTimeoutMs);
}

class BookSearchToolTest : public ReadingTest {
protected:
    // Sites are added in the order 甲站, 乙站, 停站, and the report lists them in that order: sites[2]
    // below is the stopped one. 乙站 answers "剑歌 " with a trailing space and the same author, and
    // the expected output merges it with 甲站's 剑歌. So the tool's merge must not tell those two
    // names apart. 停站 is stopped before it is added, so its search can only fail.
    BookSearchToolTest() {
        AddTestSite(Gb("甲站"));
        site.Put("/search", BookRow(Gb("剑歌"), Gb("南山"), "100", "1") +
                                BookRow(Gb("长剑歌"), Gb("北海"), "200", "1"));
        second.Put("/search", BookRow(Gb("剑歌 "), Gb("南山"), "300", "2"));
        AddSite(TestProfile(Gb("乙站"), SecondBase()));
        stopped.Stop();
        AddSite(TestProfile(Gb("停站"), StoppedBase()));
    }
    // Url("/") ends in '/', and only that last byte is cut to give the base the profile is built
    // on.
    std::string SecondBase() const {
        const std::string url = second.Url("/");
        return url.substr(0, url.size() - 1);
    }
    std::string StoppedBase() const {
        const std::string url = stopped.Url("/");
        return url.substr(0, url.size() - 1);
    }
    // The keyword comes from a UTF-8 literal and is passed as UTF-8; --json, when asked for, goes
    // after the keyword.
    QStringList Search(const char* keyword, bool json = false) const {
        QStringList args{"search", "--data-dir", QString::fromStdString(dir.Path().string()),
                         QString::fromUtf8(keyword)};
        if (json)
            args << "--json";
        return args;
    }
    TestSite second, stopped;
};

TEST_F(BookSearchToolTest, PrintsTheMergedBooksAndEverySiteOutcome) {
    const ToolRun run = Tool(Search("剑歌"));
    EXPECT_EQ(run.code, 0) << run.err;
    const std::string expectedBooks = "剑歌\t南山\t甲站, 乙站\n"
                                      "长剑歌\t北海\t甲站\n"
                                      "--\n"
                                      "甲站\tfound 2\n"
                                      "乙站\tfound 1\n"
                                      "停站\tfailed: ";
    // Only the prefix up to "failed: " is compared, because the reason that follows depends on how
    // the stopped site's connection fails.
    EXPECT_EQ(run.out.substr(0, expectedBooks.size()), expectedBooks) << run.out;
}

TEST_F(BookSearchToolTest, TheJsonReportNamesEachSourceAndOutcome) {
    const ToolRun run = Tool(Search("剑歌", true));
    ASSERT_EQ(run.code, 0) << run.err;
    const QJsonObject report = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object();
    const QJsonArray books = report["books"].toArray();
    ASSERT_EQ(books.size(), 2);
    // The first merged book lists both sites it came from; index 1 is 乙站, with its own id 300, not
    // 甲站's 100.
    const QJsonArray sources = books[0].toObject()["sites"].toArray();
    ASSERT_EQ(sources.size(), 2);
    EXPECT_EQ(sources[1].toObject()["site"].toString(), QStringLiteral("乙站"));
    EXPECT_EQ(sources[1].toObject()["id"].toString(), QStringLiteral("300"));
    const QJsonArray sites = report["sites"].toArray();
    ASSERT_EQ(sites.size(), 3);
    EXPECT_EQ(sites[0].toObject()["outcome"].toString(), QStringLiteral("found"));
    EXPECT_EQ(sites[0].toObject()["books"].toInt(), 2);
    EXPECT_EQ(sites[2].toObject()["outcome"].toString(), QStringLiteral("failed"));
    EXPECT_FALSE(sites[2].toObject()["reason"].toString().isEmpty());
}

TEST_F(BookSearchToolTest, ExitCodesSayFoundNothingAndBadUsage) {
    // With both live sites answering an empty page and the third failing, nothing is found
    // anywhere, and the expected exit code is 1, not 2.
    site.Put("/search", "<html></html>");
    second.Put("/search", "<html></html>");
    const ToolRun none = Tool(Search("无"));
    EXPECT_EQ(none.code, 1) << none.err;
    EXPECT_NE(none.out.find("甲站\tnothing\n"), std::string::npos) << none.out;

    // Exit 2 for bad usage: no keyword, no --data-dir, or a data directory that does not exist.
    EXPECT_EQ(Tool({"search", "--data-dir", QString::fromStdString(dir.Path().string())}).code, 2);
    EXPECT_EQ(Tool({"search", "剑歌"}).code, 2);
    EXPECT_EQ(Tool({"search", "--data-dir", "/nonexistent-dir", "剑歌"}).code, 2);
}

} // namespace
} // namespace veltrane::test
