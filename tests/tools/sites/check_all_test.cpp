// check --all over loopback sites that each fail in their own way (a moved layout, a 403, a 429
// with Retry-After, a challenge page served with 200, a charset the header and the <meta> disagree
// on, a dead port, a server that never answers, a profile that cannot work), through the real
// executable; the single check's charset and pace lines; and the results kept beside sk.mdb.

#include "loopback/loopback_server.h"
#include "profile_store.h"
#include "reading/health/site_health_log.h"
#include "reading/site/site_profile.h"
#include "support/failing_sites.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"
#include "text/codepage.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>

#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

namespace veltrane {
namespace {

using Clock = std::chrono::steady_clock;

// Runs the built executable named by VELTRANE_SITES_TOOL rather than calling into the tool, so
// exit codes and printed lines are the ones a user would get.
ToolRun Tool(const QStringList& args) {
    return RunTool(VELTRANE_SITES_TOOL, args);
}

// Builds a loopback reply; the defaults give a 200 page declared as gbk, which is what the working
// novel sites serve.
HttpResponse Page(std::string bytes, const std::string& contentType = "text/html; charset=gbk",
                  int status = 200) {
    HttpResponse response;
    response.status = status;
    // Every status but 200 shares one reason phrase; the evidence expected below names the status
    // number instead, as in "status 403".
    response.reason = status == 200 ? "OK" : "Refused";
    response.headers = {{"Content-Type", contentType}};
    response.body = std::move(bytes);
    return response;
}

// One small novel site under `/<prefix>/`; `moved` lists the chapters in another markup.
HttpResponse NovelPage(const std::string& prefix, const std::string& rest, bool moved = false) {
    // The search result links to /<prefix>/book/7/1234/, so the profile's prefix and id patterns
    // take 7 and 1234, and the list page template from Profile lands on the book/7/1234/ branch
    // below.
    if (rest == "search.php")
        return Page(Gb("<ul><li><a href=\"/" + prefix + "/book/7/1234/\">斗破苍穹</a> " +
                       "<i>天蚕土豆</i></li></ul>"));
    // The moved layout puts the chapters in <li> inside <div class="list">, which the profile's
    // <dd> chapter pattern never matches; that is the 版面变化 case, and its evidence quotes this
    // markup.
    if (rest == "book/7/1234/")
        return Page(Gb(moved ? "<div class=\"list\"><li><a href=\"1.html\">第一章 开始</a></li>"
                               "<li><a href=\"2.html\">第二章 继续</a></li></div>"
                             : "<dl><dd><a href=\"1.html\">第一章 开始</a></dd>"
                               "<dd><a href=\"2.html\">第二章 继续</a></dd></dl>"));
    if (rest == "book/7/1234/1.html")
        return Page(Gb("<h1>第一章 开始</h1><div id=\"content\">山风吹过。</div>"));
    return Page(Gb("<h1>404</h1>"), "text/html; charset=gbk", 404);
}

// UTF-8 bytes under a header that says gbk and a <meta> that says utf-8. The parts the patterns
// look for are ASCII, so every step finds something; the Chinese characters stand alone between
// tags, so read as GBK most of them leave a byte that does not decode.
HttpResponse MislabelledPage(const std::string& rest) {
    // Forty <b>山</b> blocks add 120 bytes of UTF-8 Chinese text to every page, one three-byte
    // character per block.
    std::string filler = "<p>";
    for (int i = 0; i < 40; ++i)
        filler += "<b>山</b>";
    filler += "</p>";
    std::string page = "<html><head><meta charset=\"utf-8\"></head><body>";
    // Link text and author are ASCII, so the search patterns match under either charset; the site
    // fails only on the charset evidence, at the search step.
    if (rest == "search.php")
        page += "<ul><li><a href=\"/charset/book/7/1234/\">Doupo</a> <i>Tiancan</i></li></ul>";
    else if (rest == "book/7/1234/")
        page += "<dl><dd><a href=\"1.html\">Chapter 1</a></dd></dl>";
    else if (rest == "book/7/1234/1.html")
        page += "<h1>Chapter 1</h1><div id=\"content\">The wind.</div>";
    return Page(page + filler + "</body></html>");
}

// Routes by the first path segment: for "/ok/search.php" the target loses its slash, prefix
// becomes "ok" and rest "search.php"; unknown prefixes end at the empty 404.
HttpResponse Serve(const HttpRequest& request) {
    const std::string target = request.target.substr(1);
    const std::string prefix = target.substr(0, target.find('/'));
    const std::string rest = target.substr(prefix.size() + 1);
    if (prefix == "ok" || prefix == "paced")
        return NovelPage(prefix, rest);
    if (prefix == "moved")
        return NovelPage(prefix, rest, true);
    if (prefix == "forbidden")
        return Page("<h1>Forbidden</h1>", "text/html", 403);
    if (prefix == "limited") {
        HttpResponse page = Page("<h1>Too Many Requests</h1>", "text/html", 429);
        page.headers.emplace_back("Retry-After", "120");
        return page;
    }
    // Served with status 200 and a utf-8 header, so only the body's title and widget mark it as a
    // challenge.
    if (prefix == "challenge")
        return Page("<html><title>Just a moment...</title><div id=\"cf-chl-widget\"></div>",
                    "text/html; charset=utf-8");
    if (prefix == "charset")
        return MislabelledPage(rest);
    if (prefix == "drip") { // a 200 whose body comes a byte at a time, far slower than any time-out
        HttpResponse page = Page(std::string(4000, ' '));
        // One byte every 500 ms makes the 4000-byte body take about 2000 s, so even a fetch that
        // has begun receiving must end by the 6 s time-out.
        page.pieceBytes = 1;
        page.pieceDelay = std::chrono::milliseconds(500);
        return page;
    }
    return Page("", "text/html", 404);
}

// Each test gets a fresh temporary directory holding sk.mdb, and one loopback server that routes
// by prefix.
class CheckAllTest : public ::testing::Test {
protected:
    // Builds one profile in the JSON import form; the list and chapter templates carry 文章子序号 and
    // 文章序号 in the same order as the prefix and id captures from the search link. An empty testBook
    // leaves the site unchecked unless a keyword is given.
    QJsonObject Profile(const QString& name, const std::string& base,
                        const QString& testBook = "斗破") const {
        const QString b = QString::fromStdString(base);
        return {{"书库名称", name},
                {"书库网站搜索页地址", b + "/search.php"},
                {"作者正则", "<i>([^<]+)</i>"},
                {"书号正则", "/book/\\d+/(\\d+)/"},
                {"书号前缀正则", "/book/(\\d+)/\\d+/"},
                {"书名正则", "<a href=\"[^\"]+\">([^<]+)</a>"},
                {"书名前过滤文本", ""},
                {"书名后过滤文本", ""},
                {"网址章节列表页", b + "/book/文章子序号/文章序号/"},
                {"网址章节内容页", b + "/book/文章子序号/文章序号/"},
                {"书库列出全部章节正则", "<dd><a href=\"(\\d+\\.html)\">([^<]+)</a></dd>"},
                {"章节序号前过滤文本", ""},
                {"章节序号后过滤文本", ""},
                {"章节名称前过滤文本", ""},
                {"章节名称后过滤文本", ""},
                {"小说标题前过滤文本", "<h1>"},
                {"小说标题后过滤文本", "</h1>"},
                {"小说内容前过滤文本", "<div id=\"content\">"},
                {"小说内容后过滤文本", "</div>"},
                {"测试书名", testBook}};
    }

    // Base("ok") is site.Url("/ok"), so every address in a profile starts with the prefix that
    // Serve routes on.
    std::string Base(const std::string& prefix) const { return site.Url("/" + prefix); }

    // Each call overwrites profiles.json and imports it into db; the ASSERT only returns from this
    // helper, so a failed import leaves the calling test running.
    void Import(const QJsonArray& profiles, const QString& db) {
        const std::string json = dir.File("profiles.json");
        std::ofstream(json, std::ios::binary) << QJsonDocument(profiles).toJson().toStdString();
        const ToolRun run = Tool({"import", "--db", db, QString::fromStdString(json)});
        ASSERT_EQ(run.code, 0) << run.err;
    }

    test::TempDir dir;
    // Relies on dir being declared first: members are built in declaration order, so dir.File is
    // ready here.
    QString db = QString::fromStdString(dir.File("sk.mdb"));
    LoopbackServer site{Serve};
};

TEST_F(CheckAllTest, PutsEachFailingSiteIntoItsOneClass) {
    // Its site is expected to end in "timed out", showing that the 6 s time-out bounds a server
    // that never answers.
    const test::SilentServer hanging;
    // Both broken profiles point here, and the test ends by checking that this server got no
    // request.
    LoopbackServer untouched([](const HttpRequest&) { return Page("never asked"); });
    QJsonObject wrongScheme = Profile("协议站", untouched.Url(""));
    // Same host and port, but an ftp scheme: the profile step must reject it as not http or https.
    wrongScheme["书库网站搜索页地址"] =
        QString::fromStdString("ftp://127.0.0.1:" + std::to_string(untouched.Port()) + "/s");
    QJsonObject noPlaceholder = Profile("模板站", untouched.Url(""));
    noPlaceholder["网址章节列表页"] = QString::fromStdString(untouched.Url("/book/"));
    Import({Profile("正常站", Base("ok")), Profile("改版站", Base("moved")),
            Profile("禁止站", Base("forbidden")), Profile("限速站", Base("limited")),
            Profile("验证站", Base("challenge")), Profile("乱码站", Base("charset")),
            Profile("死站", "http://127.0.0.1:" + std::to_string(test::RefusingPort())),
            Profile("挂起站", hanging.Base()), Profile("滴站", Base("drip")), wrongScheme,
            noPlaceholder, Profile("无名站", Base("ok"), "")},
           db);

    const auto started = Clock::now();
    const ToolRun run = Tool({"check", "--all", "--db", db, "--json", "--timeout", "6"});
    const auto took = Clock::now() - started;
    // Exit code 1 says at least one site failed; ExitsZeroWhenEverySitePasses shows 0 when all of
    // them pass.
    ASSERT_EQ(run.code, 1) << run.err;
    // The hanging site ends by its time-out; a hang would take the tool's whole time.
    EXPECT_LT(took, std::chrono::seconds(6 + 10));

    std::map<QString, QJsonObject> bySite;
    for (const QJsonValue& site : QJsonDocument::fromJson(QByteArray::fromStdString(run.out))
                                      .object()
                                      .value("sites")
                                      .toArray())
        bySite[site["site"].toString()] = site.toObject();
    // Results are keyed by site name, so 12 distinct entries show that each profile produced
    // exactly one result.
    ASSERT_EQ(bySite.size(), 12u) << run.out;

    // A null step marks a site with no failure (passed or unchecked), and such a result must carry
    // no "class" key. Each evidence string must appear inside the result's evidence text.
    const struct {
        const char* site;
        const char* verdict;
        const char* step;
        std::vector<const char*> evidence;
    } cases[] = {
        {"正常站", "通过", nullptr, {}},
        {"改版站",
         "版面变化",
         "chapters",
         {"书库列出全部章节正则", "<dd><a href=", "where it was expected: <div class=\"list\">"}},
        {"禁止站", "拦截", "search", {"status 403"}},
        {"限速站", "拦截", "search", {"status 429", "Retry-After: 120"}},
        {"验证站", "需要验证", "search", {"challenge page", "Just a moment..."}},
        {"乱码站", "编码", "search", {"header=gbk", "meta=utf-8", "but its header declares gbk"}},
        {"死站", "网络", "search", {"connection refused"}},
        {"挂起站", "网络", "search", {"timed out"}},
        {"滴站", "网络", "search", {"timed out"}}, // an answer begun is no less a time-out
        {"协议站", "配置错误", "profile", {"not http or https"}},
        {"模板站", "配置错误", "profile", {"网址章节列表页"}},
        {"无名站", "未检查: 无测试书名", nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.site);
        // operator[] yields an empty object for a missing site, so that case fails on the verdict
        // instead of crashing.
        const QJsonObject result = bySite[QString::fromUtf8(c.site)];
        EXPECT_EQ(result["verdict"].toString(), QString::fromUtf8(c.verdict));
        if (c.step)
            EXPECT_EQ(result["step"].toString(), QString::fromUtf8(c.step));
        else
            EXPECT_FALSE(result.contains("class"));
        for (const char* evidence : c.evidence)
            EXPECT_TRUE(result["evidence"].toString().contains(QString::fromUtf8(evidence)))
                << result["evidence"].toString().toStdString();
    }
    // A profile that cannot work is classed without asking its site anything.
    EXPECT_TRUE(untouched.Requests().empty());
}

// In the text form, a passing site prints "name: 通过 (", a failing one prints "name: verdict at
// step: evidence", and the total counts each verdict that occurred.
TEST_F(CheckAllTest, PrintsALinePerSiteAndATotalAndKeepsTheResults) {
    Import({Profile("正常站", Base("ok")), Profile("禁止站", Base("forbidden")),
            Profile("无名站", Base("ok"), "")},
           db);
    const ToolRun run = Tool({"check", "--all", "--db", db});
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_NE(run.out.find("正常站: 通过 ("), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("禁止站: 拦截 at search: status 403"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("无名站: 未检查: 无测试书名\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("total: 3 sites, 通过 1, 拦截 1, 未检查: 无测试书名 1\n"),
              std::string::npos)
        << run.out;

    SiteHealthLog kept;
    // Opened fresh from the file beside sk.mdb, so only what the tool wrote is read back.
    ASSERT_TRUE(kept.Open(dir.File("site_health.db")));
    std::map<std::string, SiteHealth> bySite;
    for (const SiteHealth& health : kept.Load())
        bySite[Gb18030ToUtf8(health.siteName)] = health;
    ASSERT_EQ(bySite.size(), 3u);
    EXPECT_EQ(bySite["正常站"].state, SiteHealthState::Passed);
    EXPECT_EQ(bySite["禁止站"].state, SiteHealthState::Failed);
    EXPECT_EQ(bySite["禁止站"].failure.failureClass, SiteFailureClass::Blocked);
    EXPECT_EQ(bySite["禁止站"].failure.evidence, "status 403");
    EXPECT_EQ(bySite["无名站"].state, SiteHealthState::NotChecked);
    EXPECT_GT(bySite["正常站"].checkedAt, 0);

    // A keyword given is searched on every site, the one without a test book too.
    const ToolRun all = Tool({"check", "--all", "--db", db, "斗破"});
    EXPECT_NE(all.out.find("无名站: 通过"), std::string::npos) << all.out;
}

// The processes alive now whose command line names `file`.
std::vector<std::string> ProcessesNaming(const std::string& file) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        const std::string line((std::istreambuf_iterator<char>(in)), {});
        if (line.find(file) != std::string::npos)
            found.push_back(entry.path().filename().string());
    }
    return found;
}

// Names that read as options if handed on bare: each must be checked as the site it names, and
// nothing the check started may outlive it. A profile file written by hand (or by an older
// import) can hold them, though import refuses them now.
TEST_F(CheckAllTest, NamesThatLookLikeOptionsAreCheckedAsNamesAndNoProcessOutlivesTheCheck) {
    // Import refuses option-like names, so these profiles are built from the field table and
    // written straight with WriteProfiles.
    const QJsonObject like = Profile("x", Base("ok"));
    std::vector<SiteProfile> profiles;
    for (const char* name : {"--all", "-h", "--db=/etc/passwd"}) {
        SiteProfile profile;
        // kSiteProfileFields pairs each JSON field name with a SiteProfile member pointer, giving
        // every member the value it has in profile "x".
        for (const SiteProfileField& field : kSiteProfileFields)
            profile.*field.member =
                QStringToText(like.value(QString::fromUtf8(field.name)).toString());
        profile.siteName = name;
        profiles.push_back(profile);
    }
    std::string error;
    ASSERT_TRUE(sites::WriteProfiles(dir.File("sk.mdb"), profiles, error)) << error;

    const ToolRun run = Tool({"check", "--all", "--db", db, "--timeout", "20"});
    // Taken right after the tool returns: any process whose arguments still name sk.mdb is one the
    // check left behind.
    const std::vector<std::string> left = ProcessesNaming(dir.File("sk.mdb"));
    // Each name must print its own pass line, showing it was read as a site name and not as an
    // option.
    for (const char* name : {"--all", "-h", "--db=/etc/passwd"})
        EXPECT_NE(run.out.find(std::string(name) + ": 通过 ("), std::string::npos) << name << "\n"
                                                                                   << run.out;
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    // left[0] sits in the failure message, which gtest evaluates only when the expectation fails,
    // that is when left is not empty.
    EXPECT_TRUE(left.empty()) << left.size() << " processes still run, the first " << left[0];
}

TEST_F(CheckAllTest, ExitsZeroWhenEverySitePasses) {
    Import({Profile("正常站", Base("ok")), Profile("又一站", Base("ok"))}, db);
    const ToolRun run = Tool({"check", "--all", "--db", db});
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("total: 2 sites, 通过 2\n"), std::string::npos) << run.out;
}

// The slow server counts how many handlers run at once; each holds its request for 1.5 s, long
// enough for concurrent checks to overlap.
TEST_F(CheckAllTest, ChecksAtMostEightSitesAtOnce) {
    std::mutex mutex;
    int running = 0, most = 0;
    LoopbackServer slow([&](const HttpRequest&) {
        {
            std::lock_guard lock(mutex);
            // Incremented before the sleep and decremented after it, under one mutex, so most
            // records the peak overlap.
            most = std::max(most, ++running);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        std::lock_guard lock(mutex);
        --running;
        return Page("<h1>nothing here</h1>");
    });
    QJsonArray profiles;
    for (int i = 0; i < 20; ++i)
        profiles.append(Profile(QString("慢站%1").arg(i), slow.Url("")));
    Import(profiles, db);
    const ToolRun run = Tool({"check", "--all", "--db", db});
    EXPECT_EQ(run.code, 1) << run.err;
    // The reply holds no search results, and all 20 sites are expected to end as 版面变化.
    EXPECT_NE(run.out.find("total: 20 sites, 版面变化 20\n"), std::string::npos) << run.out;
    std::lock_guard lock(mutex);
    EXPECT_LE(most, 8);
    EXPECT_GT(most, 1); // the sites are not checked one after the other
}

TEST_F(CheckAllTest, CheckPrintsTheCharsetOfEveryPageAndThePaceItKept) {
    // A 300 ms interval on the mislabelled site; the profile names no charset, which the charset
    // line shows as profile=-.
    QJsonObject paced = Profile("慢站", Base("charset"));
    paced["请求间隔"] = "300";
    Import({paced}, db);
    const auto started = Clock::now();
    const ToolRun run = Tool({"check", "--db", db, "慢站", "斗破"});
    const auto took = Clock::now() - started;
    EXPECT_NE(run.out.find("pace: 请求间隔 300 ms"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("charset: header=gbk meta=utf-8 profile=- used=gbk undecodable="),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("utf-8=0.0%"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("-> the page is utf-8, but its header declares gbk"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("health: 编码 at search: "), std::string::npos) << run.out;
    // One line for each of the three pages read: search, chapter list, chapter.
    std::size_t lines = 0;
    // Restarting the search at at + 1 counts each indented charset line once.
    for (std::size_t at = run.out.find("\n    charset: "); at != std::string::npos;
         at = run.out.find("\n    charset: ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 3u) << run.out;
    // Three pages, each followed by the site's interval.
    EXPECT_GE(took, std::chrono::milliseconds(3 * 300));
}

} // namespace
} // namespace veltrane
