// The kept results of site checks: every verdict reads back as it was kept, a later check of a
// site replaces its row and leaves the others, and ages read as a person says them.

#include "reading/health/site_health_log.h"
#include "store/sqlite_handle.h"
#include "support/temp_dir.h"
#include "text/codepage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace veltrane {
namespace {

// Elapsed time is fixed at 42 ms, so read-back records can be compared field by field with those
// that were kept.
SiteHealth Health(const char* site, SiteHealthState state, std::int64_t checkedAt,
                  SiteFailure failure = {}) {
    SiteHealth health;
    health.siteName = Gb(site);
    health.state = state;
    health.failure = std::move(failure);
    health.elapsed = std::chrono::milliseconds(42);
    health.checkedAt = checkedAt;
    return health;
}

TEST(SiteHealthLogTest, KeepsEveryVerdictAndReplacesASitesRowOnTheNextCheck) {
    const test::TempDir dir;
    // The health file sits in the same directory as the given file, under the name site_health.db.
    const std::string file = SiteHealthFileBeside(dir.File("sk.mdb"));
    EXPECT_EQ(file, dir.File("site_health.db"));
    std::vector<SiteHealth> first = {
        Health("甲站", SiteHealthState::Passed, 1000),
        Health("乙站", SiteHealthState::NotChecked, 1000),
    };
    // One failed site per failure class, with evidence holding quotes and Chinese text, so every
    // class and the text must read back unchanged.
    for (SiteFailureClass failureClass :
         {SiteFailureClass::Network, SiteFailureClass::Blocked, SiteFailureClass::LayoutChanged,
          SiteFailureClass::Charset, SiteFailureClass::ConfigError}) {
        // The class's numeric value keeps every generated site name distinct.
        const std::string name = "丙站" + std::to_string(static_cast<int>(failureClass));
        first.push_back(Health(name.c_str(), SiteHealthState::Failed, 1000,
                               {failureClass, "search", "status 403, \"引号\""}));
    }
    {
        // The log is closed at the end of this block, so the Load below reads what a fresh Open
        // finds in the file.
        SiteHealthLog log;
        ASSERT_TRUE(log.Open(file));
        ASSERT_TRUE(log.Keep(first));
    }
    SiteHealthLog log;
    ASSERT_TRUE(log.Open(file));
    std::vector<SiteHealth> kept = log.Load();
    ASSERT_EQ(kept.size(), first.size());
    // Each record is found by search, so Load's order is not assumed.
    for (const SiteHealth& health : first)
        EXPECT_NE(std::find(kept.begin(), kept.end(), health), kept.end())
            << Gb18030ToUtf8(health.siteName);

    const SiteHealth later = Health("甲站", SiteHealthState::Failed, 2000,
                                    {SiteFailureClass::Network, "search", "timed out"});
    ASSERT_TRUE(log.Keep({later}));
    kept = log.Load();
    // Keeping 甲站 again replaces its row rather than adding one, and 乙站's row is left as it was.
    EXPECT_EQ(kept.size(), first.size());
    EXPECT_NE(std::find(kept.begin(), kept.end(), later), kept.end());
    EXPECT_NE(std::find(kept.begin(), kept.end(), first[1]), kept.end());
}

// Another program's SQLite file where site_health.db should be: refused, and not one byte of it
// changes (before, it gained our table).
TEST(SiteHealthLogTest, AnotherProgramsFileIsRefusedAndLeftAsItIs) {
    test::TempDir dir;
    const std::string path = dir.File("site_health.db");
    {
        // Builds a SQLite file with only a notes table, as another program would leave it at the
        // health file's path.
        SqliteConnection other;
        ASSERT_TRUE(other.Open(path, SqliteOpenMode::ReadWriteCreate));
        ASSERT_TRUE(
            other.Execute("CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('x');"));
        ASSERT_TRUE(other.Close());
    }
    // Reads the whole file, so any change to it, however small, shows.
    const auto bytes = [&] {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    const std::string before = bytes();
    SiteHealthLog log;
    EXPECT_FALSE(log.Open(path));
    EXPECT_NE(log.LastError().find("not a site_health.db"), std::string::npos) << log.LastError();
    EXPECT_TRUE(bytes() == before) << "the file changed";
    // Loading beside sk.mdb reaches the same foreign file; it gives nothing back and still changes
    // none of its bytes.
    EXPECT_TRUE(LoadKeptSiteHealth(dir.File("sk.mdb")).empty());
    EXPECT_TRUE(bytes() == before) << "the file changed";
}

TEST(SiteHealthLogTest, AgesAndVerdictsReadAsAPersonSaysThem) {
    const struct {
        std::int64_t seconds;
        const char* age;
    } ages[] = {{0, "刚刚"},        {59, "刚刚"},         {60, "1 分钟前"},  {3599, "59 分钟前"},
                {3600, "1 小时前"}, {86399, "23 小时前"}, {86400, "1 天前"}, {-30, "刚刚"}};
    // Under a minute, and any negative age, reads 刚刚. Larger ages round down: 3599 s is 59 分钟前 and
    // 86399 s is 23 小时前.
    for (const auto& a : ages)
        EXPECT_EQ(Gb18030ToUtf8(SiteHealthAge(100000, 100000 + a.seconds)), a.age) << a.seconds;

    EXPECT_EQ(Gb18030ToUtf8(SiteHealthVerdict(Health("甲", SiteHealthState::Passed, 0))), "通过");
    EXPECT_EQ(Gb18030ToUtf8(SiteHealthVerdict(Health("甲", SiteHealthState::NotChecked, 0))),
              "未检查: 无测试书名");
    // Classes are looked up by their Chinese names; "passed" is not one.
    EXPECT_EQ(SiteFailureClassNamed("编码"), SiteFailureClass::Charset);
    EXPECT_EQ(SiteFailureClassNamed("passed"), std::nullopt);
}

} // namespace
} // namespace veltrane
