// veltrane-sites record and replay, run as the real executable: recording a site served on
// loopback, replaying it with the site gone, with broken profiles, and with broken recordings.

#include "demo_site.h"
#include "loopback/loopback_server.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"
#include "tools/demo-site/demo_profile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include <stdlib.h>
#include <sys/stat.h>

namespace veltrane {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// The kept recordings in the source tree. Tests that alter a recording work on a copy made by
// CopyRecording; the others only read it.
const fs::path kRecordings = VELTRANE_SOURCE_DIR "/tests/recordings";

// Runs the veltrane-sites executable, whose path comes from VELTRANE_SITES_TOOL, with args. The
// tests read code, out and err from the result.
ToolRun Tool(const QStringList& args) {
    return RunTool(VELTRANE_SITES_TOOL, args);
}

// Turns a path into a QString for the tool's argument list.
QString Q(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// Reads the whole file as raw bytes, so recorded GBK bodies stay as they are. If the file cannot
// be opened, the range is empty and the result is an empty string.
std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncates the file and writes bytes to it; the temporary stream is flushed and closed at the end
// of the statement.
void WriteBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// Each search resumes after the inserted text, so a replacement that contains `what` is not
// matched again. For example, with text "aa", `what` "a" and `with` "aa": the first match is at 0,
// the next search starts at 2, and the loop ends with "aaaa".
void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// Every file under `dir` with its bytes: what "nothing changed on disk" is checked against.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
    // Keys are paths relative to dir, and directories map to a marker. Because of this, a
    // directory that is created or removed shows up as well as a changed file. If dir does not
    // exist, the map is empty.
    std::map<std::string, std::string> files;
    if (fs::exists(dir))
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            files[fs::relative(entry.path(), dir).string()] =
                entry.is_regular_file() ? ReadBytes(entry.path()) : "<directory>";
    return files;
}

// profile.json holds an array, as export writes it; this returns its first object. If the file is
// missing or unreadable, the result is an empty object.
QJsonObject RecordedProfile(const fs::path& recording) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(ReadBytes(recording / "profile.json")))
        .array()
        .first()
        .toObject();
}

class RecordReplayTest : public ::testing::Test {
protected:
    // A copy of a kept recording, free to break.
    fs::path CopyRecording(const std::string& name) {
        // The copy keeps the recording's name and goes under the test's own directory, where
        // Snapshot can see it.
        const fs::path copy = dir.Path() / name;
        fs::copy(kRecordings / name, copy, fs::copy_options::recursive);
        return copy;
    }

    // sk.mdb holding `profile`, through the tool's own import.
    QString ProfileDatabase(const QJsonObject& profile, const std::string& file = "sk.mdb") {
        const fs::path json = dir.Path() / (file + ".json");
        WriteBytes(json, QJsonDocument(QJsonArray{profile}).toJson().toStdString());
        const QString db = Q(dir.Path() / file);
        const ToolRun imported = Tool({"import", "--db", db, Q(json)});
        EXPECT_EQ(imported.code, 0) << imported.err;
        return db;
    }

    // Every file the tests write goes under this directory.
    test::TempDir dir;
};

// Each demo site recorded live, then replayed with the site gone.
struct DemoRecording {
    const char* name;
    const char* keyword;
    const char* book;
    const char* chapter;
};

TEST_F(RecordReplayTest, RecordThenReplayRoundTripsOnEveryDemoSite) {
    // 演示书库 is recorded twice, with different keywords and different book and chapter choices.
    const DemoRecording sites[] = {{"演示书库", "南山客", "2", "3"},
                                   {"演示书库", "云中", "1", "0"},
                                   {"演示文库", "南山客", "2", "3"},
                                   {"演示书屋", "星海", "1", "40"}};
    for (const DemoRecording& site : sites) {
        SCOPED_TRACE(std::string(site.name) + " " + site.keyword);
        const fs::path recording = dir.Path() / (std::string(site.name) + site.keyword);
        {
            LoopbackServer live(demo::HandleDemoRequest);
            // live.mdb is written again in each iteration with this iteration's server URL.
            ASSERT_TRUE(test::WriteDemoSitesDatabase(dir.File("live.mdb"), live.Url("")));
            const ToolRun recorded =
                Tool({"record", "--db", Q(dir.Path() / "live.mdb"), site.name, site.keyword,
                      Q(recording), "--book", site.book, "--chapter", site.chapter});
            ASSERT_EQ(recorded.code, 0) << recorded.out << recorded.err;
            EXPECT_THAT(recorded.out, HasSubstr("into " + recording.string()));
        }
        const ToolRun replayed = Tool({"replay", Q(recording)});
        EXPECT_EQ(replayed.code, 0) << replayed.out << replayed.err;
        // The four steps are search, book, chapters and chapter, as the failure messages in later
        // tests name them.
        EXPECT_THAT(replayed.out, HasSubstr("PASS: 4 of 4 steps as recorded"));
    }
}

TEST_F(RecordReplayTest, RecordingKeepsEveryExchangeAsItWentOverTheWire) {
    LoopbackServer live(demo::HandleDemoRequest);
    ASSERT_TRUE(test::WriteDemoSiteDatabase(dir.File("live.mdb"), live.Url("")));
    const fs::path recording = dir.Path() / "r";
    const ToolRun recorded = Tool({"record", "--db", Q(dir.Path() / "live.mdb"), "演示书库",
                                   "南山客", Q(recording), "--chapter", "2"});
    ASSERT_EQ(recorded.code, 0) << recorded.err;

    const QJsonObject manifest =
        QJsonDocument::fromJson(QByteArray::fromStdString(ReadBytes(recording / "recording.json")))
            .object();
    // Format 1 is the only format replay reads; see the "newer format" case below.
    EXPECT_EQ(manifest["format"].toInt(), 1);
    EXPECT_EQ(manifest["site"].toString(), "演示书库");
    const QJsonArray exchanges = manifest["exchanges"].toArray();
    const std::vector<HttpRequest> served = live.Requests();
    // There is one exchange per request the server saw, in the same order, so the two lists are
    // compared by index.
    ASSERT_EQ(exchanges.size(), static_cast<qsizetype>(served.size()));
    for (qsizetype i = 0; i < exchanges.size(); ++i) {
        const QJsonObject exchange = exchanges[i].toObject();
        const HttpRequest& request = served[static_cast<std::size_t>(i)];
        EXPECT_EQ(exchange["method"].toString().toStdString(), request.method);
        // The recorded URL is the full address, which live.Url rebuilds from the request target.
        EXPECT_EQ(exchange["url"].toString().toStdString(), live.Url(request.target));
        EXPECT_EQ(exchange["requestBody"].toString().toStdString(), request.body);
        EXPECT_EQ(exchange["status"].toInt(), 200);
        EXPECT_EQ(exchange["statusLine"].toString(), "HTTP/1.1 200 OK");
        EXPECT_TRUE(exchange["headers"].toArray().contains("Content-Type: text/html; charset=gbk"));
        // The bytes as the site sent them: GBK, not converted.
        EXPECT_EQ(ReadBytes(recording / exchange["body"].toString().toStdString()),
                  demo::HandleDemoRequest(request).body);
    }
    // The profile as export writes it, the result as check --json writes it.
    EXPECT_EQ(ReadBytes(recording / "profile.json"),
              Tool({"export", "--db", Q(dir.Path() / "live.mdb"), "演示书库"}).out);
    // result.json is the stdout of check --json run with the same arguments. This is the result a
    // replay is later compared against.
    EXPECT_EQ(ReadBytes(recording / "result.json"),
              Tool({"check", "--db", Q(dir.Path() / "live.mdb"), "演示书库", "南山客", "--chapter",
                    "2", "--json"})
                  .out);
}

// A site whose search answers with a redirection to the results: two exchanges for one fetch. The
// Location carries raw UTF-8 bytes, which the fetcher percent-encodes for the next request: a
// replay can only follow it when the recording kept every byte of the header line.
HttpResponse ServeRedirectingSite(const HttpRequest& request) {
    // The first branch answers POST /search with a 302. Its Location is a raw UTF-8 path with the
    // form body as the query. The second branch matches the percent-encoded form of that path that
    // the fetcher sends, and anything else gets a 404.
    HttpResponse response;
    response.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    if (request.method == "POST" && request.target == "/search") {
        response.status = 302;
        response.reason = "Found";
        response.headers.emplace_back("Location", "/结果?" + request.body);
    } else if (request.target.starts_with("/%E7%BB%93%E6%9E%9C?") &&
               request.target.find("moon") != std::string::npos) {
        response.body = "<li><a href=\"/b/3/77/\">Moon Road</a> <i>Ann</i></li>";
    } else if (request.target == "/b/3/77/") {
        response.body = "<dd><a href=\"1.html\">One</a></dd><dd><a href=\"2.html\">Two</a></dd>";
    } else if (request.target == "/b/3/77/1.html") {
        response.body = "<h1>One</h1><div id=\"c\">The road went on.</div>";
    } else {
        response.status = 404;
        response.reason = "Not Found";
    }
    return response;
}

// Only the nineteen required fields are set, and the optional ones are left out. The addresses are
// built on base, so the profile points at whatever port the server got.
QJsonObject RedirectingSiteProfile(const std::string& base) {
    const QString site = QString::fromStdString(base);
    return {{"书库名称", "跳转书库"},
            {"书库网站搜索页地址", site + "/search"},
            {"作者正则", "<i>([^<]+)</i>"},
            {"书号正则", "/b/\\d+/(\\d+)/"},
            {"书号前缀正则", "/b/(\\d+)/\\d+/"},
            {"书名正则", "/\">([^<]+)</a>"},
            {"书名前过滤文本", ""},
            {"书名后过滤文本", ""},
            {"网址章节列表页", site + "/b/文章子序号/文章序号/"},
            {"网址章节内容页", site + "/b/文章子序号/文章序号/"},
            {"书库列出全部章节正则", "<dd><a href=\"(\\d+\\.html)\">([^<]+)</a></dd>"},
            {"章节序号前过滤文本", ""},
            {"章节序号后过滤文本", ""},
            {"章节名称前过滤文本", ""},
            {"章节名称后过滤文本", ""},
            {"小说标题前过滤文本", "<h1>"},
            {"小说标题后过滤文本", "</h1>"},
            {"小说内容前过滤文本", "<div id=\"c\">"},
            {"小说内容后过滤文本", "</div>"}};
}

TEST_F(RecordReplayTest, RedirectionIsRecordedHopByHopAndReplayed) {
    const fs::path recording = dir.Path() / "r";
    {
        LoopbackServer live(ServeRedirectingSite);
        const QString db = ProfileDatabase(RedirectingSiteProfile(live.Url("")));
        const ToolRun recorded = Tool({"record", "--db", db, "跳转书库", "moon", Q(recording)});
        ASSERT_EQ(recorded.code, 0) << recorded.out << recorded.err;
    }
    const QJsonArray exchanges =
        QJsonDocument::fromJson(QByteArray::fromStdString(ReadBytes(recording / "recording.json")))
            .object()["exchanges"]
            .toArray();
    // The four exchanges are the POST that is redirected, the GET of the results, the catalogue,
    // and chapter 1.
    ASSERT_EQ(exchanges.size(), 4);
    EXPECT_EQ(exchanges[0]["method"], "POST");
    const std::string form = exchanges[0]["requestBody"].toString().toStdString();
    // Only the value is checked; the form's field name is not.
    EXPECT_THAT(form, HasSubstr("=moon"));
    EXPECT_EQ(exchanges[0]["status"], 302);
    EXPECT_EQ(exchanges[0]["statusLine"], "HTTP/1.1 302 Found");
    // Kept as ISO-8859-1 text: one character per byte.
    EXPECT_TRUE(
        exchanges[0]["headers"].toArray().contains(QString::fromLatin1("Location: /结果?" + form)));
    EXPECT_EQ(exchanges[1]["method"], "GET");
    // The second request's URL holds the percent-encoded path followed by the form body,
    // unchanged.
    EXPECT_THAT(exchanges[1]["url"].toString().toStdString(),
                HasSubstr("/%E7%BB%93%E6%9E%9C?" + form));

    const ToolRun replayed = Tool({"replay", Q(recording)});
    EXPECT_EQ(replayed.code, 0) << replayed.out << replayed.err;
    EXPECT_THAT(replayed.out, HasSubstr("PASS"));
}

TEST_F(RecordReplayTest, ExchangeThatGotNoAnswerIsReplayedWithoutAnswer) {
    // As if the chapter page had not answered when it was recorded; the kept result says it did,
    // so the replay shows the difference that makes.
    const fs::path recording = CopyRecording("demo-site");
    std::string manifest = ReadBytes(recording / "recording.json");
    // rfind picks the last 200 status, which belongs to the chapter page's exchange.
    const std::size_t last = manifest.rfind("\"status\": 200");
    ASSERT_NE(last, std::string::npos);
    // 13 is the length of "\"status\": 200", so only the number is swapped.
    manifest.replace(last, 13, "\"status\": 0");
    WriteBytes(recording / "recording.json", manifest);
    const ToolRun replayed = Tool({"replay", Q(recording)});
    // Exit code 1 means the replay ran and differed. Exit code 2 is kept for input that cannot be
    // read or is refused.
    EXPECT_EQ(replayed.code, 1) << replayed.out << replayed.err;
    EXPECT_THAT(replayed.out,
                HasSubstr("error: expected (none), got \"the chapter page gave no answer\""));
}

// A profile edited so that it no longer reads the recorded pages: the replay names the step.
struct BrokenProfile {
    const char* recording;
    const char* field;
    const char* from;
    const char* to;
    const char* firstDifference;
    const char* detail;
};

TEST_F(RecordReplayTest, BrokenProfileIsFoundAtItsStep) {
    const BrokenProfile cases[] = {
        {"demo-site", "小说标题前过滤文本", "<h1>", "<h2>", "first difference at step chapter",
         "error: expected (none), got \"the marker of 小说标题前过滤文本 is not in the chapter "
         "page\""},
        {"demo-site", "小说内容后过滤文本", "</div>", "</section>",
         "first difference at step chapter", "chapter.body: differs from character"},
        {"demo-site", "书库列出全部章节正则", "<dd><a href", "<dd><a class=\"c\" href",
         "first difference at step chapters",
         "chapters: 30 rows expected, 0 got; first differing row 1: expected "
         "{\"page\":\"1.html\",\"title\":\"第一章 钟楼别离\"}, got (none)"},
        {"demo-site", "书名正则", "([^<]+)</a>", "([^<]+)</b>", "first difference at step search",
         "search.results: first differing row 1: expected "
         "{\"author\":\"南山客\",\"id\":\"1024\",\"name\":\"云岭剑歌\""},
        {"demo-site", "网址章节列表页", "/book/", "/books/", "first difference at step book",
         "not recorded, answered 404: GET /books/15/15873/"},
        // The chapter's second page is no longer followed: the check itself finds no fault.
        {"demo-site-2", "正文下一页正则", "rel=\"next\"", "rel=\"nxt\"",
         "first difference at step chapter", "chapter.body: differs from character 478"},
        // The catalogue's second page is no longer followed.
        {"demo-site-3", "目录下一页正则", "下一页", "后一页", "first difference at step chapters",
         "chapters: 48 rows expected, 40 got"},
    };
    for (const BrokenProfile& broken : cases) {
        SCOPED_TRACE(broken.field);
        const fs::path recording = kRecordings / broken.recording;
        QJsonObject profile = RecordedProfile(recording);
        const QString before = profile[broken.field].toString();
        // Ensures the edit really changes the field, so the case cannot pass by accident.
        ASSERT_TRUE(before.contains(broken.from));
        // replace edits a QString in place, and before is const, so a copy is edited.
        profile[broken.field] = QString(before).replace(broken.from, broken.to);
        const QString db = ProfileDatabase(profile);

        // --db makes replay read the profile from the database instead of the recording's
        // profile.json; the recording is read where it is kept.
        const ToolRun replayed = Tool({"replay", Q(recording), "--db", db});
        EXPECT_EQ(replayed.code, 1) << replayed.out << replayed.err;
        EXPECT_THAT(replayed.out, HasSubstr("FAIL: " + std::string(broken.firstDifference)));
        EXPECT_THAT(replayed.out, HasSubstr(broken.detail));
    }
}

TEST_F(RecordReplayTest, ProfileNamedInTheDatabaseIsUsedAndPortsDoNotCount) {
    // The recorded profile under another name and at another port: the same pages, read alike.
    QJsonObject profile = RecordedProfile(kRecordings / "demo-site");
    // The profile is renamed, and the name is passed to replay, so the profile is found by this
    // name rather than by the recording's site name.
    profile["书库名称"] = "另一个名字";
    for (const char* field : {"书库网站搜索页地址", "网址章节列表页", "网址章节内容页"})
        profile[field] = profile[field].toString().replace(":18086", ":4567");
    const QString db = ProfileDatabase(profile);
    const ToolRun replayed =
        Tool({"replay", Q(kRecordings / "demo-site"), "--db", db, "另一个名字"});
    EXPECT_EQ(replayed.code, 0) << replayed.out << replayed.err;
    EXPECT_THAT(replayed.out, HasSubstr("PASS"));
}

TEST_F(RecordReplayTest, FieldsTheRecordedResultLacksAreNotCompared) {
    // As if recorded by an older check that did not report the chapter address prefix yet.
    const fs::path recording = CopyRecording("demo-site");
    // The kept result loses book.chapterUrlPrefix, and the replay still passes: keys absent from
    // the kept result are skipped.
    QJsonObject result =
        QJsonDocument::fromJson(QByteArray::fromStdString(ReadBytes(recording / "result.json")))
            .object();
    QJsonObject book = result["book"].toObject();
    book.remove("chapterUrlPrefix");
    result["book"] = book;
    WriteBytes(recording / "result.json", QJsonDocument(result).toJson().toStdString());
    const ToolRun replayed = Tool({"replay", Q(recording)});
    EXPECT_EQ(replayed.code, 0) << replayed.out << replayed.err;
}

TEST_F(RecordReplayTest, HttpsRecordingIsServedAsPlainHttpOnLoopback) {
    // The same recording as if the site were https://novel.example (which does not exist).
    const fs::path recording = CopyRecording("demo-site");
    // The origin is rewritten the same way in all three files, so the recording, its profile and
    // its result agree with one another.
    for (const char* file : {"recording.json", "profile.json", "result.json"}) {
        std::string text = ReadBytes(recording / file);
        ReplaceAll(text, "http://127.0.0.1:18086", "https://novel.example");
        WriteBytes(recording / file, text);
    }
    const ToolRun replayed = Tool({"replay", Q(recording)});
    EXPECT_EQ(replayed.code, 0) << replayed.out << replayed.err;
}

// Three copies of one recording, one of them changed. Each line is checked as a substring, so the
// order of the lines is not checked.
TEST_F(RecordReplayTest, DirectoryOfRecordingsGivesOneLineEachAndATotal) {
    const fs::path all = dir.Path() / "all";
    fs::create_directories(all);
    fs::copy(kRecordings / "demo-site", all / "a-good", fs::copy_options::recursive);
    fs::copy(kRecordings / "demo-site", all / "b-changed-site", fs::copy_options::recursive);
    fs::copy(kRecordings / "demo-site", all / "c-good", fs::copy_options::recursive);
    // The site changed its chapter pages since: the recorded profile no longer finds the title.
    std::string page = ReadBytes(all / "b-changed-site" / "04.body");
    ReplaceAll(page, "<h1>", "<h2>");
    WriteBytes(all / "b-changed-site" / "04.body", page);

    ToolRun run = Tool({"replay", Q(all)});
    EXPECT_EQ(run.code, 1) << run.out << run.err;
    EXPECT_THAT(run.out, HasSubstr("a-good  演示书库  4/4 steps  PASS"));
    EXPECT_THAT(run.out, HasSubstr("b-changed-site  演示书库  3/4 steps  FAIL"));
    EXPECT_THAT(run.out, HasSubstr("    chapter: different\n"));
    EXPECT_THAT(run.out, HasSubstr("c-good  演示书库  4/4 steps  PASS"));
    // The total counts unreadable recordings apart from failed ones.
    EXPECT_THAT(run.out, HasSubstr("3 recordings: 2 passed, 1 failed, 0 unreadable"));

    // With the failing recording removed, the whole run exits 0.
    fs::remove_all(all / "b-changed-site");
    run = Tool({"replay", Q(all)});
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_THAT(run.out, HasSubstr("2 recordings: 2 passed, 0 failed, 0 unreadable"));
}

// Each bad input: exit 2, a message that says what is wrong, nothing changed on disk.
struct BadRecording {
    const char* what;
    std::function<void(const fs::path&)> breakIt;
    const char* message;
};

TEST_F(RecordReplayTest, BrokenRecordingIsRefusedAndLeftAsItIs) {
    // Builds a breakIt that replaces every occurrence of from in one file. It captures the literal
    // pointers by value.
    const auto edit = [](const char* file, const char* from, const char* to) {
        return [=](const fs::path& recording) {
            std::string text = ReadBytes(recording / file);
            ReplaceAll(text, from, to);
            WriteBytes(recording / file, text);
        };
    };
    const BadRecording cases[] = {
        {"manifest missing", [](const fs::path& r) { fs::remove(r / "recording.json"); },
         "holds no recording"},
        {"manifest truncated",
         [](const fs::path& r) {
             const std::string text = ReadBytes(r / "recording.json");
             // Keeps the first half of the bytes, so the JSON ends midway.
             WriteBytes(r / "recording.json", text.substr(0, text.size() / 2));
         },
         "recording.json is not a whole manifest"},
        {"body file absent", [](const fs::path& r) { fs::remove(r / "03.body"); },
         "exchange 3: its body file"},
        {"newer format", edit("recording.json", "\"format\": 1", "\"format\": 2"),
         "written in recording format 2, newer than this veltrane-sites reads (1)"},
        {"body outside the recording", edit("recording.json", "\"02.body\"", "\"../02.body\""),
         "exchange 2: \"body\" does not name a file in the recording's directory"},
        {"body kept in the manifest", edit("recording.json", "\"02.body\"", "\"recording.json\""),
         "exchange 2: \"body\" names recording.json, one of the recording's own files"},
        {"result truncated", [](const fs::path& r) { WriteBytes(r / "result.json", "{\"sea"); },
         "result.json is not a whole JSON object"},
    };
    for (const BadRecording& bad : cases) {
        SCOPED_TRACE(bad.what);
        const fs::path recording = CopyRecording("demo-site");
        bad.breakIt(recording);
        // The snapshot is taken after the break and before the replay, so only writes by the
        // replay itself would change it.
        const auto before = Snapshot(dir.Path());
        const ToolRun run = Tool({"replay", Q(recording)});
        EXPECT_EQ(run.code, 2) << run.out << run.err;
        EXPECT_THAT(run.err, HasSubstr(bad.message));
        EXPECT_EQ(Snapshot(dir.Path()), before);
        // Removed so that the next case can copy a fresh recording to the same path.
        fs::remove_all(recording);
    }
}

TEST_F(RecordReplayTest, UnknownProfileNameIsRefused) {
    // The profile is imported under its recorded name, so the only thing wrong below is the
    // unknown name.
    const QString db = ProfileDatabase(RecordedProfile(kRecordings / "demo-site"));
    const auto before = Snapshot(dir.Path());
    ToolRun run = Tool({"replay", Q(kRecordings / "demo-site"), "--db", db, "没有这个书库"});
    EXPECT_EQ(run.code, 2);
    EXPECT_THAT(run.err, HasSubstr("no profile named 没有这个书库 in " + db.toStdString()));

    // record with an unknown name exits 2 as well, and the snapshot check shows that it creates no
    // "new" directory.
    run = Tool({"record", "--db", db, "没有这个书库", "南山客", Q(dir.Path() / "new")});
    EXPECT_EQ(run.code, 2);
    EXPECT_THAT(run.err, HasSubstr("no profile named 没有这个书库"));
    EXPECT_EQ(Snapshot(dir.Path()), before);
}

TEST_F(RecordReplayTest, RecordReplacesARecordingOnlyWhenForced) {
    LoopbackServer live(demo::HandleDemoRequest);
    ASSERT_TRUE(test::WriteDemoSiteDatabase(dir.File("live.mdb"), live.Url("")));
    const QString db = Q(dir.Path() / "live.mdb");
    const fs::path target = dir.Path() / "kept";
    ASSERT_EQ(Tool({"record", "--db", db, "演示书库", "南山客", Q(target), "--chapter", "2"}).code,
              0);
    // A file of the user's own inside the recording's directory; a forced record must keep it.
    WriteBytes(target / "notes.txt", "the user's own file");

    // Not forced: refused whole.
    const auto before = Snapshot(dir.Path());
    // Without --force, both the recording and the user's file must stay untouched.
    ToolRun run = Tool({"record", "--db", db, "演示书库", "云中", Q(target)});
    EXPECT_EQ(run.code, 2);
    EXPECT_THAT(run.err, HasSubstr(target.string() + " already holds a recording; give --force"));
    EXPECT_EQ(Snapshot(dir.Path()), before);

    // A directory of something else is refused even when forced.
    const fs::path other = dir.Path() / "other";
    fs::create_directories(other);
    WriteBytes(other / "thesis.txt", "not a recording");
    // --force only replaces a recording. A non-empty directory without one is left exactly as it
    // was.
    run = Tool({"record", "--db", db, "演示书库", "云中", Q(other), "--force"});
    EXPECT_EQ(run.code, 2);
    EXPECT_THAT(run.err, HasSubstr("is not empty and holds no recording"));
    EXPECT_EQ(Snapshot(other),
              (std::map<std::string, std::string>{{"thesis.txt", "not a recording"}}));

    // Forced: the new recording (three exchanges: chapter 0 is the one cut) replaces the old one
    // (four), whose unused body goes; other files stay.
    run = Tool({"record", "--db", db, "演示书库", "云中", Q(target), "--force"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(fs::exists(target / "notes.txt"));
    // Body files are numbered by exchange. The new recording has three exchanges, so 03.body stays
    // and 04.body from the old recording is deleted.
    EXPECT_TRUE(fs::exists(target / "03.body"));
    EXPECT_FALSE(fs::exists(target / "04.body"));
    EXPECT_THAT(ReadBytes(target / "recording.json"), HasSubstr("\"keyword\": \"云中\""));
    EXPECT_EQ(Tool({"replay", Q(target)}).code, 0);
    // No staging directory is left beside it.
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        EXPECT_THAT(entry.path().filename().string(), Not(HasSubstr(".veltrane-recording")));
}

// Replay sends recorded header lines as they stand: one with a CR or LF in it would end early and
// pass the rest off as further header lines of the site's (a cookie, say) or as a body.
TEST_F(RecordReplayTest, RecordedHeaderLineWithALineBreakIsRefused) {
    // Unlike the edit above, this one replaces only the first occurrence, and fails the case if
    // from is missing, so a case can never test an unbroken recording.
    const auto edit = [](const char* from, const char* to) {
        return [=](const fs::path& recording) {
            std::string text = ReadBytes(recording / "recording.json");
            const std::size_t at = text.find(from);
            ASSERT_NE(at, std::string::npos);
            text.replace(at, std::string(from).size(), to);
            WriteBytes(recording / "recording.json", text);
        };
    };
    const BadRecording cases[] = {
        {"CR LF in a header line",
         edit("\"Content-Type: text/html; charset=gbk\"",
              "\"Content-Type: text/html; charset=gbk\\r\\nSet-Cookie: injected=1\""),
         "exchange 1: header line 1 holds a CR or LF"},
        {"LF alone in a header line",
         edit("\"Content-Length: 2410\"", "\"Content-Length: 2410\\n\\n<script>\""),
         "exchange 2: header line 2 holds a CR or LF"},
        {"CR alone in the status line", edit("\"HTTP/1.1 200 OK\"", "\"HTTP/1.1 200 OK\\rX: y\""),
         "exchange 1: \"statusLine\" holds a CR or LF"},
    };
    for (const BadRecording& bad : cases) {
        SCOPED_TRACE(bad.what);
        const fs::path recording = CopyRecording("demo-site");
        bad.breakIt(recording);
        const auto before = Snapshot(dir.Path());
        const ToolRun run = Tool({"replay", Q(recording)});
        EXPECT_EQ(run.code, 2) << run.out << run.err;
        EXPECT_THAT(run.err, HasSubstr(bad.message));
        EXPECT_EQ(Snapshot(dir.Path()), before);
        fs::remove_all(recording);
    }
}

// DIR is a symlink to a directory on another filesystem: the files are staged there, beside the
// real directory, so that moving them in is a rename; the link stays a link.
TEST_F(RecordReplayTest, RecordIntoASymlinkToAnotherFilesystem) {
    // mkdtemp writes the unique name into the buffer in place, hence the mutable std::string and
    // data().
    std::string pattern = "/dev/shm/veltrane-record-XXXXXX";
    if (!fs::is_directory("/dev/shm") || !mkdtemp(pattern.data()))
        GTEST_SKIP() << "no /dev/shm to hold the real directory";
    const fs::path elsewhere = pattern;
    struct stat here {
    }, there{};
    // Equal st_dev values mean the same filesystem. There the move would be a plain rename, and
    // the test would prove nothing, so it is skipped.
    if (stat(dir.Path().c_str(), &here) != 0 || stat(elsewhere.c_str(), &there) != 0 ||
        here.st_dev == there.st_dev) {
        fs::remove_all(elsewhere);
        GTEST_SKIP() << "/dev/shm is on the same filesystem as " << dir.Path();
    }
    const fs::path real = elsewhere / "recording";
    fs::create_directories(real);
    const fs::path link = dir.Path() / "link";
    // DIR is given as this link, which points at the directory on the other filesystem.
    fs::create_directory_symlink(real, link);

    LoopbackServer live(demo::HandleDemoRequest);
    ASSERT_TRUE(test::WriteDemoSiteDatabase(dir.File("live.mdb"), live.Url("")));
    const ToolRun run = Tool({"record", "--db", Q(dir.Path() / "live.mdb"), "演示书库", "南山客",
                              Q(link), "--chapter", "2"});
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_TRUE(fs::is_symlink(link));
    // The files arrive in the real directory through the link.
    EXPECT_TRUE(fs::is_regular_file(real / "recording.json"));
    EXPECT_TRUE(fs::is_regular_file(real / "01.body"));
    EXPECT_EQ(Tool({"replay", Q(link)}).code, 0);
    // No staging directory is left on either side.
    for (const fs::path& side : {dir.Path(), elsewhere})
        for (const auto& entry : fs::directory_iterator(side))
            EXPECT_THAT(entry.path().filename().string(), Not(HasSubstr(".veltrane-recording")));
    // This directory lies outside the test's own directory, so it is removed by hand, as on the
    // skip path above.
    fs::remove_all(elsewhere);
}

} // namespace
} // namespace veltrane
