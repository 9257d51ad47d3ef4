// The profile tool's writes into sk.mdb, in-process against real files.

#include "profile_store.h"
#include "reading/site/site_profile.h"
#include "store/db_probe.h"
#include "support/temp_dir.h"
#include "text/codepage.h"

#include <gtest/gtest.h>

#include <chrono>

namespace veltrane::sites {
namespace {

using namespace std::chrono_literals;

SiteProfile Profile(const char* name) {
    SiteProfile profile;
    profile.siteName = Gb(name);
    profile.searchUrl = "http://127.0.0.1:1/search.php";
    profile.searchMethod = "GET";
    return profile;
}

// The reader may be writing its own file beside, or another import running: the import waits for
// the lock instead of failing.
TEST(ProfileStoreTest, AnImportWaitsForAnotherWriter) {
    test::TempDir dir;
    const std::string file = dir.File("sk.mdb");
    ASSERT_TRUE(EnsureSiteDatabase(file));
    std::string error;
    {
        test::WriteLockHolder other(file, 300ms);
        ASSERT_TRUE(other.Locked());
        EXPECT_TRUE(WriteProfiles(file, {Profile("甲站"), Profile("乙站")}, error)) << error;
        EXPECT_TRUE(other.Release());
    }
    std::vector<SiteProfile> read;
    ASSERT_TRUE(ReadProfiles(file, std::nullopt, read, error)) << error;
    EXPECT_EQ(read, (std::vector<SiteProfile>{Profile("甲站"), Profile("乙站")}));
}

// A table of the nineteen original columns, with a profile in it, takes the later columns; its
// profile reads as before, the new fields empty.
TEST(ProfileStoreTest, AnImportCompletesATableOfTheOriginalColumns) {
    test::TempDir dir;
    const std::string file = dir.File("sk.mdb");
    std::vector<std::string> original;
    for (const SiteProfileField& field : kSiteProfileFields)
        if (!field.optional)
            original.emplace_back(field.name);
    ASSERT_EQ(original.size(), 19u);
    std::string make = "create table 书库信息 (";
    for (std::size_t i = 0; i < original.size(); ++i)
        make += (i ? ", " : "") + original[i] + " text";
    make +=
        "); insert into 书库信息 (书库名称, 书库网站搜索页地址) values ('旧站', 'http://old/');";
    ASSERT_TRUE(test::Execute(file, make));

    std::string error;
    ASSERT_TRUE(WriteProfiles(file, {Profile("新站")}, error)) << error;
    EXPECT_EQ(test::Query(file, "select count(*) from pragma_table_info('书库信息')"),
              (std::vector<std::vector<std::string>>{{std::to_string(kSiteProfileFieldCount)}}));
    std::vector<SiteProfile> read;
    ASSERT_TRUE(ReadProfiles(file, std::nullopt, read, error)) << error;
    SiteProfile old;
    old.siteName = Gb("旧站");
    old.searchUrl = "http://old/";
    EXPECT_EQ(read, (std::vector<SiteProfile>{old, Profile("新站")}));
}

} // namespace
} // namespace veltrane::sites
