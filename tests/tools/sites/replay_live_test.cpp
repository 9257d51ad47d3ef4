// replay --live: a recording of the demo site compared with the site as it is now. A site whose
// catalogue or chapter markup moved is named at the step whose pattern or marker now finds
// nothing; a site that only refuses the check is not taken for a changed layout.

#include "demo_site.h"
#include "loopback/loopback_server.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"
#include "tools/demo-site/demo_profile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace veltrane {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Runs the sites tool executable named by VELTRANE_SITES_TOOL with these arguments and gives back
// its exit code, standard output and standard error as a ToolRun.
ToolRun Tool(const QStringList& args) {
    return RunTool(VELTRANE_SITES_TOOL, args);
}

QString Q(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// Searching resumes just past the inserted text, so a `to` that contains `from` is never rewritten
// again; for example "<dd>a<dd>" with "<dd>" replaced by "<li>" becomes "<li>a<li>" after two
// replacements and two more searches.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The demo site with every answer passed through `change`.
LoopbackServer::Handler Changed(std::function<void(const HttpRequest&, HttpResponse&)> change) {
    // The handler keeps its own copy of `change`, so it stays valid after Changed returns; each
    // demo page is built in full first and only then edited.
    return [change](const HttpRequest& request) {
        HttpResponse response = demo::HandleDemoRequest(request);
        change(request, response);
        return response;
    };
}

class ReplayLiveTest : public ::testing::Test {
protected:
    // Records the unchanged demo site once per test: a database pointing at a loopback server
    // running the demo handler, then `record` for site 演示书库 and keyword 演示 into `recording`. That
    // server stops when SetUp returns, so a later replay sees only the recording and the server
    // ReplayAgainst starts.
    void SetUp() override {
        LoopbackServer live(demo::HandleDemoRequest);
        ASSERT_TRUE(test::WriteDemoSiteDatabase(dir.File("recorded.mdb"), live.Url("")));
        const ToolRun recorded = Tool(
            {"record", "--db", Q(dir.Path() / "recorded.mdb"), "演示书库", "南山客", Q(recording)});
        ASSERT_EQ(recorded.code, 0) << recorded.out << recorded.err;
    }

    // Builds live.mdb afresh for a new server running `handler`, and removes the file from any
    // earlier call first, because one test can call this once per case in a loop. The replay runs
    // while `site` is still serving and ends before the server does.
    ToolRun ReplayAgainst(const LoopbackServer::Handler& handler) {
        LoopbackServer site(handler);
        const std::string db = dir.File("live.mdb");
        std::filesystem::remove(db);
        EXPECT_TRUE(test::WriteDemoSiteDatabase(db, site.Url("")));
        return Tool({"replay", Q(recording), "--db", QString::fromStdString(db), "--live"});
    }

    test::TempDir dir;
    // Declared after `dir`, so dir.Path() already exists when this member is initialised.
    std::filesystem::path recording = dir.Path() / "demo";
};

TEST_F(ReplayLiveTest, TheSameSiteKeepsItsShape) {
    const ToolRun run = ReplayAgainst(demo::HandleDemoRequest);
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_THAT(run.out, HasSubstr("SAME SHAPE: every step finds what it found"));
    EXPECT_THAT(run.out, Not(HasSubstr("CHANGED")));
}

TEST_F(ReplayLiveTest, NamesTheStepWhosePatternNowFindsNothing) {
    const struct {
        const char* what;
        std::string from, to;
        const char* says;
    } cases[] = {
        {"catalogue", "<dd>", "<li>",
         "CHANGED: step chapters: 书库列出全部章节正则 now finds nothing where it found "},
        {"search", "<td class=\"odd\"><a href=", "<td class=\"title\"><a href=",
         "CHANGED: step search: 书号正则 now finds nothing where it found "},
        {"chapter marker", "<div id=\"content\">", "<div id=\"text\">",
         "CHANGED: step chapter: the marker of 小说内容前过滤文本 is not in the chapter page"},
    };
    // Each case rewrites one piece of markup in every page the live site serves, so one step of
    // the recorded run no longer matches; the report must name that step and its profile field,
    // and the exit code must be 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun run = ReplayAgainst(Changed(
            [&](const HttpRequest&, HttpResponse& page) { ReplaceAll(page.body, c.from, c.to); }));
        EXPECT_EQ(run.code, 1) << run.out << run.err;
        EXPECT_THAT(run.out, HasSubstr(c.says)) << run.out;
    }
}

TEST_F(ReplayLiveTest, ASiteThatRefusesTheCheckIsNotAChangedLayout) {
    // Every page becomes a 403, so the first step, search, already gets nothing back; the run
    // fails with exit 1 and a FAIL line rather than any CHANGED line.
    const ToolRun run = ReplayAgainst(Changed([](const HttpRequest&, HttpResponse& page) {
        page.status = 403;
        page.reason = "Forbidden";
    }));
    EXPECT_EQ(run.code, 1) << run.out << run.err;
    EXPECT_THAT(run.out, HasSubstr("FAIL: the live site gave no pages to compare: 拦截 at search: "
                                   "status 403"));
    EXPECT_THAT(run.out, Not(HasSubstr("CHANGED")));
}

} // namespace
} // namespace veltrane
