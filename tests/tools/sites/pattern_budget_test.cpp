// `check` on a site whose chapter pattern is too slow for its page: the reader's own pass gives
// up at the run budget, and the report says why the list is empty; a cleaning line stopped the
// same way is reported as stopped.

#include "profile_check.h"
#include "profile_store.h"
#include "reading/reading_fixture.h"
#include "regex/regex_object.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>

namespace veltrane {
namespace {

// Every match reads the rest of the page again: minutes on a page of many thousand entries.
constexpr char kSlowChapterPattern[] = "<dd><a href=\"([^\"]+)\">([^<]+)</a></dd>(?=[\\s\\S]*ZZZ)";

Text SlowCatalogue(int entries) {
    Text page = "<dl>\n";
    for (int k = 0; k < entries; ++k)
        page += "<dd><a href=\"c" + std::to_string(k) + ".html\">" + test::ChapterTitle("100", k) +
                "</a></dd>\n";
    return page + "</dl>ZZZ";
}

struct CheckRun {
    int code = 0;
    std::string out;
    std::string err;
};

// Runs `check` for 书甲 on `site`, with the profile's `field` set to `pattern` and the run budget
// cut to 300 ms.
CheckRun CheckWithSlowPattern(const test::TestSite& site, Text SiteProfile::*field,
                              const Text& pattern) {
    test::TempDir dir;
    const std::string base = site.Url("/").substr(0, site.Url("/").size() - 1);
    SiteProfile profile = test::TestProfile(Gb("慢站"), base);
    profile.*field = pattern;
    std::string error;
    EXPECT_TRUE(sites::WriteProfiles(dir.File("sk.mdb"), {profile}, error)) << error;

    const std::chrono::milliseconds before = SetRegexRunBudget(std::chrono::milliseconds(300));
    std::ostringstream out, err;
    const int code = sites::RunCheck({dir.File("sk.mdb"), Gb("慢站"), Gb("书甲")}, out, err);
    (void)SetRegexRunBudget(before);
    return {code, out.str(), err.str()};
}

TEST(PatternBudgetTest, CheckSaysTheChapterPatternIsTooSlow) {
    test::TestSite site;
    site.Put("/search", test::BookRow(Gb("书甲"), Gb("作者甲"), "100", "1"));
    site.Put("/book/1/100/index.html", SlowCatalogue(40'000));
    const CheckRun run =
        CheckWithSlowPattern(site, &SiteProfile::chapterPattern, kSlowChapterPattern);

    EXPECT_EQ(run.code, 1) << run.out;
    EXPECT_NE(run.err.find("step chapters found nothing: the chapter pattern "
                           "(书库列出全部章节正则) is too slow: it found nothing within 300 ms "
                           "of matching"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("书库列出全部章节正则: the pattern is too slow"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("0 chapters listed"), std::string::npos) << run.out;
}

TEST(PatternBudgetTest, CheckSaysTheBookIdPatternIsTooSlow) {
    test::TestSite site;
    Text results;
    for (int k = 0; k < 40'000; ++k)
        results += test::BookRow(Gb("书甲"), Gb("作者甲"), std::to_string(100 + k), "1");
    site.Put("/search", results + "ZZZ");
    const CheckRun run = CheckWithSlowPattern(site, &SiteProfile::bookIdPattern,
                                              "<td class=\"id\">(\\d+)</td>(?=[\\s\\S]*ZZZ)");

    EXPECT_EQ(run.code, 1) << run.out;
    EXPECT_NE(run.err.find("step search found nothing: the book id pattern (书号正则) is too "
                           "slow: it found nothing within 300 ms of matching"),
              std::string::npos)
        << run.err;
}

TEST(PatternBudgetTest, CheckSaysACleaningLineWasStopped) {
    test::TestSite site;
    site.Put("/search", test::BookRow(Gb("书甲"), Gb("作者甲"), "100", "1"));
    // One search over this body for the first line takes seconds: every "a" reads the rest of
    // the body again, looking for an x or y that is not there.
    Text body;
    while (body.size() < 64 * 1024)
        body += Gb("中文a");
    site.Put("/book/1/100/c0.html", "<html><body><h1>" + test::ChapterTitle("100", 0) +
                                        "</h1><div id=\"content\">" + body + Gb("广告") +
                                        "</div></body></html>");
    const CheckRun run = CheckWithSlowPattern(site, &SiteProfile::bodyCleaningPatterns,
                                              Gb("a(?=[\\s\\S]*(?:x|y))\n广告"));

    EXPECT_NE(run.out.find("正文净化正则 line 1: stopped: it ran over its budget of 300 ms of "
                           "matching; not applied"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("line 1: 0 removed"), std::string::npos) << run.out;
    // The other line is applied as ever.
    EXPECT_NE(run.out.find("正文净化正则 line 2: 1 removed"), std::string::npos) << run.out;
}

} // namespace
} // namespace veltrane
