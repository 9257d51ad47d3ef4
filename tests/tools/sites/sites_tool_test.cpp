// veltrane-sites run as the real executable, against SQLite files in a temporary directory and a
// small novel site served on loopback.

#include "loopback/loopback_server.h"
#include "store/db_probe.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"
#include "text/codepage.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace veltrane {
namespace {

// Runs the tool executable with these arguments and gives back its exit code and both output
// streams.
ToolRun Tool(const QStringList& args) {
    return RunTool(VELTRANE_SITES_TOOL, args);
}

// Reads the whole file as raw bytes; the tests compare these before and after to prove a database
// file was not written. A missing file reads as an empty string.
std::string ReadBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// The body is the UTF-8 text passed through Gb and is labelled GBK in its header. Any status other
// than 200 gets the reason "Not Found".
HttpResponse GbPage(const std::string& utf8, int status = 200) {
    HttpResponse response;
    response.status = status;
    response.reason = status == 200 ? "OK" : "Not Found";
    response.headers = {{"Content-Type", "text/html; charset=gbk"}};
    response.body = Gb(utf8);
    return response;
}

// Two books; the first has three chapters.
HttpResponse ServeNovelSite(const HttpRequest& request) {
    // Only a POST to /search.php returns the result list. The two links give sub-ids 7 and 8 and
    // ids 1234 and 99 to the profile's 书号前缀正则 and 书号正则.
    if (request.method == "POST" && request.target == "/search.php")
        return GbPage("<ul><li><a href=\"/book/7/1234/\">斗破苍穹</a> <i>天蚕土豆</i></li>"
                      "<li><a href=\"/book/8/99/\">另一本书</a> <i>某人</i></li></ul>");
    // The catalogue of book 7/1234 lists three chapter pages by relative name; no other book has a
    // catalogue, so any other list URL gets a 404.
    if (request.target == "/book/7/1234/")
        return GbPage("<dl><dd><a href=\"1.html\">第一章 开始</a></dd>"
                      "<dd><a href=\"2.html\">第二章 继续</a></dd>"
                      "<dd><a href=\"3.html\">第三章 结束</a></dd></dl>");
    // Chapters 1 to 3 carry their number in both the h1 title and the body, so a test can tell
    // which chapter was read, e.g. "正文3：山风吹过。" for 3.html.
    for (const char* n : {"1", "2", "3"}) {
        if (request.target == std::string("/book/7/1234/") + n + ".html")
            return GbPage(std::string("<h1>第") + n + "章</h1><div id=\"content\">正文" + n +
                          "：山风吹过。</div>");
    }
    // Any target under /cut/ sends a 200 header but closes the connection after 10 body bytes, so
    // the reader sees a failed transfer rather than an HTTP error.
    if (request.target.starts_with("/cut/")) { // the connection drops halfway through a chapter
        HttpResponse cut = GbPage("<h1>第1章</h1><div id=\"content\">正文1：山风吹过。</div>");
        cut.closeAfterBodyBytes = 10;
        return cut;
    }
    // Every other request gets a 404, including a GET of /search.php.
    return GbPage("<h1>404</h1>", 404);
}

class SitesToolTest : public ::testing::Test {
protected:
    // A profile that works against the site, with every field set.
    QJsonObject WorkingProfile(const QString& name = "测试书库") const {
        // The address comes from this fixture's running server, so the profile only works against
        // its port. In the URL templates 文章子序号 and 文章序号 are filled with the sub-id and id a search
        // result captured, which gives /book/7/1234/ for the first result.
        const QString base = QString::fromStdString(site.Url(""));
        return {{"书库名称", name},
                {"书库网站搜索页地址", base + "/search.php"},
                {"作者正则", "<i>([^<]+)</i>"},
                {"书号正则", "/book/\\d+/(\\d+)/"},
                {"书号前缀正则", "/book/(\\d+)/\\d+/"},
                {"书名正则", "<a href=\"/book/\\d+/\\d+/\">([^<]+)</a>"},
                {"书名前过滤文本", ""},
                {"书名后过滤文本", ""},
                {"网址章节列表页", base + "/book/文章子序号/文章序号/"},
                {"网址章节内容页", base + "/book/文章子序号/文章序号/"},
                {"书库列出全部章节正则", "<dd><a href=\"(\\d+\\.html)\">([^<]+)</a></dd>"},
                {"章节序号前过滤文本", ""},
                {"章节序号后过滤文本", ""},
                {"章节名称前过滤文本", "'"},
                {"章节名称后过滤文本", "%"},
                {"小说标题前过滤文本", "<h1>"},
                {"小说标题后过滤文本", "</h1>"},
                {"小说内容前过滤文本", "<div id=\"content\">"},
                {"小说内容后过滤文本", "</div>"}};
    }

    // Writes the document's JSON text into the temporary directory and returns the file's path.
    std::string WriteJson(const std::string& name, const QJsonDocument& document) const {
        const std::string file = dir.File(name);
        WriteBytes(file, document.toJson().toStdString());
        return file;
    }

    // Each call writes the same in.json, so the previous call's input is overwritten.
    ToolRun Import(const QJsonDocument& document) {
        return Tool({"import", "--db", db, QString::fromStdString(WriteJson("in.json", document))});
    }

    // Imports the profile first, replacing any profile of the same name, then checks it with the
    // keyword 斗破. `extra` appends flags such as --book, --chapter or --json.
    ToolRun Check(const QJsonObject& profile, QStringList extra = {}) {
        const ToolRun imported = Import(QJsonDocument(profile));
        EXPECT_EQ(imported.code, 0) << imported.err;
        return Tool(QStringList{"check", "--db", db, profile["书库名称"].toString(), "斗破"} +
                    extra);
    }

    // `dir` is declared first, so `db` can be built from it. The site serves ServeNovelSite for
    // the whole test and records every request it receives.
    test::TempDir dir;
    QString db = QString::fromStdString(dir.File("sk.mdb"));
    LoopbackServer site{ServeNovelSite};
};

TEST_F(SitesToolTest, ExportImportExportGivesTheSameJson) {
    // The odd name holds a quote, a percent sign and an underscore, and its content end filter
    // holds a newline, quotes and a backslash; all of them must survive the round trip unchanged.
    QJsonObject odd = WorkingProfile("引号'书库 100%_");
    odd["小说内容后过滤文本"] = "</div>\n<!-- \"end\" \\ -->";
    // Two profiles share the name 甲站; a single import keeps both, in input order.
    const QJsonArray profiles{WorkingProfile("甲站"), odd, WorkingProfile("甲站")};
    ToolRun run = Import(QJsonDocument(profiles));
    ASSERT_EQ(run.code, 0) << run.err;

    const ToolRun first = Tool({"export", "--db", db});
    ASSERT_EQ(first.code, 0) << first.err;
    // Export writes every profile as one JSON array that equals the imported array.
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(first.out)).array(), profiles);

    // Into the same file (replacing by name) and into a new one.
    const std::string exported = dir.File("exported.json");
    WriteBytes(exported, first.out);
    const QString other = QString::fromStdString(dir.File("other.mdb"));
    // Importing the exported file into `db` replaces each profile by name; importing it into
    // `other` creates a new database. Both must then export exactly the first export's text.
    for (const QString& target : {db, other}) {
        run = Tool({"import", "--db", target, QString::fromStdString(exported)});
        ASSERT_EQ(run.code, 0) << run.err;
        const ToolRun again = Tool({"export", "--db", target});
        EXPECT_EQ(again.code, 0) << again.err;
        EXPECT_EQ(again.out, first.out);
    }

    const ToolRun list = Tool({"list", "--db", db});
    EXPECT_EQ(list.code, 0) << list.err;
    // List prints the names one per line, in stored order, duplicates included.
    EXPECT_EQ(list.out, "甲站\n引号'书库 100%_\n甲站\n");

    // With a name, export gives just that profile as a one-element array.
    const ToolRun one = Tool({"export", "--db", db, "引号'书库 100%_"});
    EXPECT_EQ(one.code, 0) << one.err;
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(one.out)).array(), QJsonArray{odd});
}

// Three profiles are stored first; the second import changes 乙 and adds 丁.
TEST_F(SitesToolTest, ImportReplacesProfilesByNameInPlace) {
    ASSERT_EQ(Import(QJsonDocument(QJsonArray{WorkingProfile("甲"), WorkingProfile("乙"),
                                              WorkingProfile("丙")}))
                  .code,
              0);
    QJsonObject changed = WorkingProfile("乙");
    changed["作者正则"] = "<b>(.+?)</b>";
    const ToolRun run = Import(QJsonDocument(QJsonArray{changed, WorkingProfile("丁")}));
    ASSERT_EQ(run.code, 0) << run.err;

    // The changed 乙 keeps its place between 甲 and 丙, and the new 丁 goes at the end.
    EXPECT_EQ(Tool({"list", "--db", db}).out, "甲\n乙\n丙\n丁\n");
    const ToolRun exported = Tool({"export", "--db", db, "乙"});
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(exported.out)).array(),
              QJsonArray{changed});
}

// 600000 is reported as held to 8, while 8 is already within the ceiling and gets no line at all.
TEST_F(SitesToolTest, ImportSaysAConcurrencyPastTheCeilingIsHeldToIt) {
    QJsonObject greedy = WorkingProfile("贪站");
    greedy["最大并发"] = "600000";
    QJsonObject modest = WorkingProfile("稳站");
    modest["最大并发"] = "8";
    const ToolRun run = Import(QJsonDocument(QJsonArray{greedy, modest}));
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("贪站: 最大并发 600000 is held to 8 requests at once\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("稳站:"), std::string::npos) << run.out;
}

TEST_F(SitesToolTest, ImportCompletesAnOlderTableAndKeepsItsOtherColumns) {
    // The older table has only 书库名称 and an extra 备注 column, with no profile columns.
    ASSERT_TRUE(test::Execute(db.toStdString(), "create table 书库信息 (书库名称 text, 备注 text);"
                                                "insert into 书库信息 values ('旧站', '留着')"));
    const ToolRun run = Import(QJsonDocument(WorkingProfile("新站")));
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(Tool({"list", "--db", db}).out, "旧站\n新站\n");
    // Import adds the missing columns and keeps 备注: the old row reads null in the new column, and
    // the new row reads null in 备注.
    EXPECT_EQ(test::Query(db.toStdString(),
                          "select 备注, 小说标题前过滤文本 from 书库信息 order by rowid"),
              (std::vector<std::vector<std::string>>{{"留着", "<null>"}, {"<null>", "<h1>"}}));
}

// Each bad input must end with exit 2 and an error naming the fault, leave the existing database
// byte for byte as it was, and create no new one.
TEST_F(SitesToolTest, BrokenImportWritesNothing) {
    ASSERT_EQ(Import(QJsonDocument(WorkingProfile("甲"))).code, 0);
    const std::string before = ReadBytes(db.toStdString());

    QJsonObject badPattern = WorkingProfile("乙");
    badPattern["书号正则"] = "([0-9]+";
    QJsonObject missing = WorkingProfile("乙");
    missing.remove("小说标题前过滤文本");
    QJsonObject extra = WorkingProfile("乙");
    extra["备注"] = "";
    struct Case {
        const char* what;
        std::string json;
        std::vector<std::string> said;
    };
    // The bad profile comes second, after a valid 甲, so the error must name profile 2 and the
    // valid first profile must not be written either.
    const auto after = [&](const QJsonObject& bad) {
        return QJsonDocument(QJsonArray{WorkingProfile("甲"), bad}).toJson().toStdString();
    };
    const Case cases[] = {
        {"bad JSON", "[{\"书库名称\": \"甲\",", {"not valid JSON"}},
        {"pattern that does not compile", after(badPattern), {"profile 2 (乙)", "书号正则"}},
        {"missing field", after(missing), {"profile 2 (乙)", "小说标题前过滤文本"}},
        {"unknown field", after(extra), {"profile 2 (乙)", "备注"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(dir.File("bad.json"), c.json);
        // Each bad file is tried against the existing database and against one that does not exist
        // yet.
        for (const QString& target : {db, QString::fromStdString(dir.File("new.mdb"))}) {
            const ToolRun run =
                Tool({"import", "--db", target, QString::fromStdString(dir.File("bad.json"))});
            EXPECT_EQ(run.code, 2);
            for (const std::string& part : c.said)
                EXPECT_NE(run.err.find(part), std::string::npos) << run.err;
        }
        EXPECT_EQ(ReadBytes(db.toStdString()), before);
        EXPECT_FALSE(std::filesystem::exists(dir.File("new.mdb")));
    }
}

// 2048 bytes of 'x' is not a SQLite file. Every case must exit 2 with the given text on standard
// error.
TEST_F(SitesToolTest, BadUsageAndUnreadableFilesExitTwo) {
    WriteBytes(dir.File("corrupt.mdb"), std::string(2048, 'x'));
    const QString corrupt = QString::fromStdString(dir.File("corrupt.mdb"));
    struct Case {
        QStringList args;
        const char* said;
    };
    const Case cases[] = {
        {{}, "no command"},
        {{"frob"}, "unknown command frob"},
        {{"list", "extra", "--db", db}, "usage"},
        {{"import", "--db", db}, "usage"},
        {{"check", "--db", db, "甲"}, "usage"},
        {{"check", "--db", db, "甲", "书", "--book", "0"}, "--book"},
        {{"list", "--db"}, "--db"},
        {{"list", "--db", QString::fromStdString(dir.File("missing.mdb"))}, "unable to open"},
        {{"list", "--db", corrupt}, "not a database"},
        {{"import", "--db", corrupt,
          QString::fromStdString(WriteJson("one.json", QJsonDocument(WorkingProfile())))},
         "not a database"},
        {{"import", "--db", db, QString::fromStdString(dir.File("no-such.json"))}, "no-such.json"},
        {{"check", "--db", db, "没有的书库", "书"}, "no profile named 没有的书库"},
    };
    // 甲 is stored before the cases run, so the check of 没有的书库 fails on the name lookup.
    ASSERT_EQ(Import(QJsonDocument(WorkingProfile("甲"))).code, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ToolRun run = Tool(c.args);
        EXPECT_EQ(run.code, 2);
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    }
    // No failed command may rewrite the corrupt file or create missing.mdb.
    EXPECT_EQ(ReadBytes(corrupt.toStdString()), std::string(2048, 'x'));
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing.mdb")));
}

TEST_F(SitesToolTest, DefaultDatabaseIsBesideTheTool) {
    // With no --db, the tool opens sk.mdb in the executable's own directory; when that file is
    // absent the run exits 2 and names the path.
    const ToolRun run = Tool({"list"});
    const std::string beside =
        (std::filesystem::path(VELTRANE_SITES_TOOL).parent_path() / "sk.mdb").string();
    if (std::filesystem::exists(beside))
        GTEST_SKIP() << beside << " exists; not touching it";
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find(beside), std::string::npos) << run.err;
}

TEST_F(SitesToolTest, CheckReportsEveryStepOfAWorkingProfile) {
    // The working profile passes every step: search, book, chapters and chapter. Each step prints
    // its request and status, and each pattern prints its match count and matches.
    const ToolRun run = Check(WorkingProfile());
    EXPECT_EQ(run.code, 0) << run.err << run.out;
    for (const char* part :
         {"search: POST http://127.0.0.1", "/search.php -> HTTP 200",
          "作者正则: 2 matches: 天蚕土豆; 某人",
          "result 1: 斗破苍穹 / 天蚕土豆 (id 1234, sub-id 7)", "book: result 1: 斗破苍穹",
          "/book/7/1234/ -> HTTP 200", "书库列出全部章节正则: 3 matches: 1.html | 第一章 开始",
          "3 chapters listed", "chapter 0: 第一章 开始", "/book/7/1234/1.html -> HTTP 200",
          "title: 第1章", "OK: every step found something"})
        EXPECT_NE(run.out.find(part), std::string::npos) << part << "\n" << run.out;

    // All four search patterns find the same two results, so no mismatch line appears.
    EXPECT_EQ(run.out.find("mismatch"), std::string::npos) << run.out;

    // The reader's own search was posted: the keyword form-encoded in the code page.
    const std::vector<HttpRequest> requests = site.Requests();
    // The site records requests in arrival order; the search is the first.
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, "searchclass=1&searchkey=%B6%B7%C6%C6");
}

TEST_F(SitesToolTest, CheckReportsMarkersNextPagesAndCleaning) {
    // The catalogue start marker "<nope>" is missing, so the chapter pattern runs over the whole
    // page with a warning. The next-page pattern captures "1" from the body, so the relative page
    // 1 is fetched and gets a 404, ending after two pages.
    QJsonObject profile = WorkingProfile();
    profile["目录开始文本"] = "<nope>";
    profile["正文下一页正则"] = "正文(1)：";
    // The cleaning pattern has two lines, applied one at a time: "山风" is removed once, and the
    // second line would match the whole body, so it is skipped.
    profile["正文净化正则"] = "山风\n[\\s\\S]*";
    const ToolRun run = Check(profile);
    EXPECT_EQ(run.code, 0) << run.err << run.out;
    for (const char* part :
         {"warning: the marker of 目录开始文本 is not in catalogue page 1: the chapter pattern ran "
          "over the whole page",
          "3 chapters listed", "/book/7/1234/1 -> HTTP 404",
          "正文下一页正则: 2 pages read, no further next page", "正文净化正则 line 1: 1 removed",
          "正文净化正则 line 2: it would remove everything; not applied", "body: "})
        EXPECT_NE(run.out.find(part), std::string::npos) << part << "\n" << run.out;
    // After cleaning, only the first line's removal shows in the body.
    EXPECT_NE(run.out.find("正文1：吹过。"), std::string::npos) << run.out;
}

TEST_F(SitesToolTest, CheckShowsWhereTheFourSearchPassesDisagree) {
    // The author pattern now matches only 天蚕土豆, and the name pattern's extra branch also matches
    // 某人, so the passes find 1, 2, 3 and 2 results; each is compared with 作者正则, and the check
    // still exits 0.
    QJsonObject profile = WorkingProfile();
    profile["作者正则"] = "<i>(天蚕土豆)</i>";
    profile["书名正则"] = "<a href=\"/book/\\d+/\\d+/\">([^<]+)</a>|<i>(某人)</i>";
    const ToolRun run = Check(profile);
    EXPECT_EQ(run.code, 0) << run.err << run.out;
    EXPECT_NE(run.out.find("作者正则: 1 match: 天蚕土豆\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("mismatch: 作者正则 found 1, 书号正则 found 2"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("mismatch: 作者正则 found 1, 书名正则 found 3"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("mismatch: 作者正则 found 1, 书号前缀正则 found 2"), std::string::npos)
        << run.out;
}

TEST_F(SitesToolTest, CheckAsJson) {
    // --book counts from 1 and --chapter from 0, so book 1 is 斗破苍穹 and chapter 2 is 第三章 结束 on
    // 3.html.
    const ToolRun run = Check(WorkingProfile(), {"--book", "1", "--chapter", "2", "--json"});
    EXPECT_EQ(run.code, 0) << run.err << run.out;
    QJsonParseError parseError;
    const QJsonObject doc =
        QJsonDocument::fromJson(QByteArray::fromStdString(run.out), &parseError).object();
    ASSERT_EQ(parseError.error, QJsonParseError::NoError) << run.out;
    const QString base = QString::fromStdString(site.Url(""));

    EXPECT_EQ(doc["search"]["url"].toString(), base + "/search.php");
    const QJsonArray results = doc["search"]["results"].toArray();
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[0].toObject(),
              (QJsonObject{
                  {"name", "斗破苍穹"}, {"author", "天蚕土豆"}, {"id", "1234"}, {"subId", "7"}}));
    EXPECT_EQ(results[1]["subId"].toString(), "8");
    // The list URL and the chapter prefix are equal because both templates are the same.
    EXPECT_EQ(doc["book"].toObject(), (QJsonObject{{"chapterListUrl", base + "/book/7/1234/"},
                                                   {"chapterUrlPrefix", base + "/book/7/1234/"}}));
    const QJsonArray chapters = doc["chapters"].toArray();
    ASSERT_EQ(chapters.size(), 3);
    EXPECT_EQ(chapters[2].toObject(), (QJsonObject{{"title", "第三章 结束"}, {"page", "3.html"}}));
    EXPECT_EQ(doc["chapter"].toObject(), (QJsonObject{{"url", base + "/book/7/1234/3.html"},
                                                      {"title", "第3章"},
                                                      {"body", "正文3：山风吹过。"}}));
    // A run that succeeds has no failedStep key.
    EXPECT_FALSE(doc.contains("failedStep"));
}

TEST_F(SitesToolTest, CheckNamesTheStepThatFoundNothing) {
    struct Case {
        const char* step;
        const char* field;
        QString value;
        QStringList extra;
        const char* said;
    };
    const QString base = QString::fromStdString(site.Url(""));
    // The cases: a 404 search page; port 1 with no server; an id pattern that finds nothing; an
    // author pattern that finds nothing, named at result 1; --book 3 when there are only two
    // results; a bad or empty list URL; a chapter pattern that finds nothing; a bad chapter
    // prefix; a cut connection; missing title or body markers; a start marker that holds the whole
    // body; and --chapter 3 when there are only chapters 0 to 2.
    const Case cases[] = {
        {"search", "书库网站搜索页地址", base + "/nothing.php", {}, "HTTP 404"},
        {"search", "书库网站搜索页地址", "http://127.0.0.1:1/search.php", {}, "no answer"},
        {"search", "书号正则", "<em>(\\d+)</em>", {}, "书号正则"},
        {"search", "作者正则", "<u>(x)</u>", {}, "result 1"},
        {"search", "作者正则", "<i>([^<]+)</i>", {"--book", "3"}, "result 3"},
        {"book", "网址章节列表页", base + "/missing/文章序号/", {}, "HTTP 404"},
        {"book", "网址章节列表页", "", {}, "网址章节列表页"},
        {"chapters", "书库列出全部章节正则", "<dt>(.+)</dt>", {}, "书库列出全部章节正则"},
        {"chapter", "网址章节内容页", base + "/elsewhere/", {}, "HTTP 404"},
        {"chapter", "网址章节内容页", base + "/cut/", {}, "HTTP 200, transfer failed: "},
        {"chapter", "小说标题前过滤文本", "<h2>", {}, "小说标题前过滤文本"},
        {"chapter", "小说内容后过滤文本", "</section>", {}, "小说内容后过滤文本"},
        {"chapter", "小说内容前过滤文本", "<div id=\"content\">正文1：山风吹过。", {}, "body cut"},
        {"chapter", "小说内容后过滤文本", "</div>", {"--chapter", "3"}, "chapter 3 does not exist"},
    };
    // Each case changes one field of the working profile. The text run must exit 1, say on
    // standard error which step found nothing, and print FAILED for that step on standard output.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.step) + " " + c.field + " " + c.value.toStdString());
        QJsonObject profile = WorkingProfile();
        profile[c.field] = c.value;
        const ToolRun text = Check(profile, c.extra);
        EXPECT_EQ(text.code, 1) << text.out;
        EXPECT_NE(text.err.find(std::string("step ") + c.step + " found nothing"),
                  std::string::npos)
            << text.err;
        EXPECT_NE(text.err.find(c.said), std::string::npos) << text.err;
        EXPECT_NE(text.out.find(std::string("FAILED: ") + c.step), std::string::npos) << text.out;

        // The JSON run also exits 1; it names the step in failedStep and still has all four step
        // keys.
        const ToolRun json = Check(profile, c.extra + QStringList{"--json"});
        EXPECT_EQ(json.code, 1);
        const QJsonObject doc =
            QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object();
        EXPECT_EQ(doc["failedStep"].toString().toStdString(), c.step) << json.out;
        for (const char* key : {"search", "book", "chapters", "chapter"})
            EXPECT_TRUE(doc.contains(key)) << key;
    }
}

// A profile without a name, or one that gives a field twice (JSON keeps only one of the two,
// silently), is refused whole: nothing is written.
TEST_F(SitesToolTest, ImportRefusesANamelessProfileAndAFieldGivenTwice) {
    // The file that imports 甲 is recorded so every refused import can be shown to leave it byte
    // for byte unchanged.
    ASSERT_EQ(Import(QJsonDocument(WorkingProfile("甲"))).code, 0);
    const std::string before = ReadBytes(db.toStdString());
    const std::string good = QJsonDocument(WorkingProfile("乙")).toJson().toStdString();
    // The same object with one field given again, as the text itself.
    const auto twice = [&good](const std::string& member) {
        // Cuts `good` before its final closing brace and appends `member`, so the array's second
        // object gives that key twice in the raw text. A QJsonObject cannot hold two members with
        // one key, so these cases are built as text.
        return "[" + good + ", " + good.substr(0, good.rfind('}')) + ", " + member + "}]";
    };
    struct Case {
        const char* what;
        std::string json;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"empty name",
         QJsonDocument(WorkingProfile("")).toJson().toStdString(),
         {"profile 1", "书库名称 is empty"}},
        {"empty name in an array",
         QJsonDocument(QJsonArray{WorkingProfile("乙"), WorkingProfile("")}).toJson().toStdString(),
         {"profile 2", "书库名称 is empty"}},
        {"name given twice",
         twice("\"书库名称\": \"丙\""),
         {"profile 2", "书库名称 is given more than once"}},
        {"pattern given twice, once escaped",
         twice("\"\\u4f5c\\u8005\\u6b63\\u5219\": \"(x)\""),
         {"profile 2", "作者正则 is given more than once"}},
        {"one object",
         good.substr(0, good.rfind('}')) + ", \"网站编码\": \"GBK\", \"网站编码\": \"\"}",
         {"profile 1", "网站编码 is given more than once"}},
    };
    // Each case must exit 2, name the profile and the field, say nothing was imported, and leave
    // the file untouched.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(dir.File("bad.json"), c.json);
        const ToolRun run =
            Tool({"import", "--db", db, QString::fromStdString(dir.File("bad.json"))});
        EXPECT_EQ(run.code, 2) << run.err;
        for (const std::string& part : c.said)
            EXPECT_NE(run.err.find(part), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("nothing imported"), std::string::npos) << run.err;
        EXPECT_EQ(ReadBytes(db.toStdString()), before);
    }
    // A key that only looks the same in another spelling inside a value is no second field.
    QJsonObject quoting = WorkingProfile("丁");
    // The value holds text that looks like a key plus nested braces and brackets; only the
    // object's own keys count, so this import succeeds.
    quoting["书名前过滤文本"] = "\"书库名称\": \"x\", {\"a\": [1, {\"a\": 2}]}";
    EXPECT_EQ(Import(QJsonDocument(quoting)).code, 0);
}

// Titles, names and bodies with terminal controls in them: the text report shows them escaped,
// and the JSON report is valid JSON that holds them exactly.
TEST_F(SitesToolTest, CheckShowsControlsFromTheSiteEscaped) {
    const std::string name = "斗破\x1b]0;owned\x07苍穹\xc2\x9b"
                             "2J";
    const std::string chapterTitle = "第一章\x1b[2J\x1b[H";
    const std::string title = "第1章\x1b]2;t\x07";
    const std::string body = "正文\x7f\xc2\x9d"
                             "0;x\x07\r完";
    // Serves UTF-8 pages whatever the method: /search.php gets one result with an author, the
    // catalogue lists one chapter, and every other target gets that chapter's page.
    LoopbackServer hostile([&](const HttpRequest& request) {
        HttpResponse page;
        page.headers = {{"Content-Type", "text/html; charset=utf-8"}};
        if (request.target == "/search.php")
            page.body = "<a href=\"/book/7/1234/\">" + name + "</a> <i>作者\x1b[31m</i>";
        else if (request.target == "/book/7/1234/")
            page.body = "<dd><a href=\"1.html\">" + chapterTitle + "</a></dd>";
        else
            page.body = "<h1>" + title + "</h1><div id=\"content\">" + body + "</div>";
        return page;
    });
    // Only the three URLs change, so the profile's patterns and markers run against this server's
    // pages.
    QJsonObject profile = WorkingProfile();
    const QString base = QString::fromStdString(hostile.Url(""));
    profile["书库网站搜索页地址"] = base + "/search.php";
    profile["网址章节列表页"] = base + "/book/文章子序号/文章序号/";
    profile["网址章节内容页"] = base + "/book/文章子序号/文章序号/";
    profile["作者正则"] = "<i>([^<]+)</i>";

    // True when the output holds a raw C0 control other than newline and tab, a DEL byte, or the
    // UTF-8 bytes of U+009B or U+009D.
    const auto rawControls = [](const std::string& printed) {
        for (const char c : printed)
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') || c == 0x7f)
                return true;
        for (const char second : {'\x9b', '\x9d'})
            if (printed.find(std::string("\xc2") + second) != std::string::npos)
                return true;
        return false;
    };
    const ToolRun text = Check(profile);
    EXPECT_EQ(text.code, 0) << text.err << text.out;
    EXPECT_FALSE(rawControls(text.out + text.err)) << text.out;
    for (const char* shown : {"斗破\\x1b]0;owned\\x07苍穹\\u009b2J", "作者\\x1b[31m",
                              "第一章\\x1b[2J\\x1b[H", "title: 第1章\\x1b]2;t\\x07"})
        EXPECT_NE(text.out.find(shown), std::string::npos) << shown << "\n" << text.out;

    const ToolRun json = Check(profile, {"--json"});
    EXPECT_EQ(json.code, 0) << json.err;
    // The JSON report carries no raw controls, yet it must parse and give back each title and name
    // byte for byte.
    EXPECT_FALSE(rawControls(json.out)) << json.out;
    QJsonParseError error;
    const QJsonObject doc =
        QJsonDocument::fromJson(QByteArray::fromStdString(json.out), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.out;
    EXPECT_EQ(doc["search"]["results"][0]["name"].toString().toStdString(), name);
    EXPECT_EQ(doc["chapters"][0]["title"].toString().toStdString(), chapterTitle);
    EXPECT_EQ(doc["chapter"]["title"].toString().toStdString(), title);
    EXPECT_NE(doc["chapter"]["body"].toString().toStdString().find("\x7f\xc2\x9d"
                                                                   "0;x\x07"),
              std::string::npos)
        << json.out;
}

} // namespace
} // namespace veltrane
