// check against sites that give no answer at all: the report names libcurl's reason (the site's
// certificate, a refused connection, a name that does not resolve, a time-out) in its text and in
// its JSON, while the JSON's error, which a replay compares, stays as it was.

#include "sites_cli.h"
#include "support/failing_sites.h"
#include "support/temp_dir.h"
#include "web/http_fetch.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fstream>
#include <sstream>

namespace veltrane {
namespace {

using namespace std::chrono_literals;

// Holds the exit code and both output streams of one run of the tool.
struct Said {
    int code = -1;
    std::string out, err;
};

// Calls RunSitesTool in this process instead of running the executable, so the time-out that the
// fixture sets applies to it.
Said Tool(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    Said run;
    run.code = sites::RunSitesTool(args, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

// Every field set; only the search address matters, as the search is where it fails.
QJsonObject Profile(const QString& name, const std::string& searchUrl) {
    // Every other field gets the placeholder "x"; the book id and chapter patterns get capture
    // groups instead.
    QJsonObject profile{{"书库名称", name},
                        {"书库网站搜索页地址", QString::fromStdString(searchUrl)}};
    for (const char* field :
         {"作者正则", "书号正则", "书号前缀正则", "书名正则", "书名前过滤文本", "书名后过滤文本",
          "网址章节列表页", "网址章节内容页", "书库列出全部章节正则", "章节序号前过滤文本",
          "章节序号后过滤文本", "章节名称前过滤文本", "章节名称后过滤文本", "小说标题前过滤文本",
          "小说标题后过滤文本", "小说内容前过滤文本", "小说内容后过滤文本"})
        profile[QString::fromUtf8(field)] = "x";
    profile["书号正则"] = "(\\d+)";
    profile["书库列出全部章节正则"] = "(a)(b)";
    return profile;
}

class FailureReasonTest : public ::testing::Test {
protected:
    // A one-second time-out keeps the silent site's case short; TearDown restores the default so
    // that later tests in the same process are unaffected.
    void SetUp() override { SetHttpTimeout(1000ms); }
    void TearDown() override { SetHttpTimeout(kDefaultHttpTimeout); }

    test::TempDir dir;
};

TEST_F(FailureReasonTest, CheckGivesLibcurlsReasonWhenASiteGivesNoAnswer) {
    // Each server lives for the whole test, so its address stays valid for every check below.
    const test::SelfSignedTlsServer tls;
    const test::SilentServer silent;
    const struct {
        const char* name;
        std::string searchUrl;
        std::string kind;
    } cases[] = {
        {"证书站", tls.Url() + "search.php", "certificate not accepted: "},
        {"拒绝站", "http://127.0.0.1:" + std::to_string(test::RefusingPort()) + "/search.php",
         "connection refused: "},
        {"无名站", "http://nonexistent.invalid/search.php", "name not resolved: "},
        {"沉默站", silent.Base() + "/search.php", "timed out: "},
    };
    // All four profiles go into one import file, and each is then checked by name with the keyword
    // 书.
    QJsonArray profiles;
    for (const auto& c : cases)
        profiles.append(Profile(QString::fromUtf8(c.name), c.searchUrl));
    const std::string json = dir.File("profiles.json");
    std::ofstream(json) << QJsonDocument(profiles).toJson().toStdString();
    const std::string db = dir.File("sk.mdb");
    // Import must succeed, or every check below would run against a database without these
    // profiles.
    ASSERT_EQ(Tool({"import", "--db", db, json}).code, 0);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // In text, the libcurl reason follows the step's failure on stderr and follows "-> no
        // answer (" on stdout.
        const Said text = Tool({"check", "--db", db, c.name, "书"});
        EXPECT_EQ(text.code, 1) << text.err;
        EXPECT_NE(
            text.err.find("step search found nothing: the search page gave no answer: " + c.kind),
            std::string::npos)
            << text.err;
        EXPECT_NE(text.out.find("-> no answer (" + c.kind), std::string::npos) << text.out;

        // In JSON, failedStep and error keep the same wording in every case, while reason starts
        // with the kind of failure.
        const Said json = Tool({"check", "--db", db, c.name, "书", "--json"});
        EXPECT_EQ(json.code, 1);
        const QJsonObject doc =
            QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object();
        EXPECT_EQ(doc["failedStep"].toString(), "search");
        EXPECT_EQ(doc["error"].toString(), "the search page gave no answer");
        EXPECT_TRUE(doc["reason"].toString().startsWith(QString::fromStdString(c.kind)))
            << json.out;
    }
}

} // namespace
} // namespace veltrane
