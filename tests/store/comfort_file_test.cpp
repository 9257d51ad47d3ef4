/*
 * Checks how comfort.db is opened. OpenComfortFile opens a SqliteConnection for reading or writing
 * and returns an Outcome whose Kind and Detail tell how it failed, and CheckComfortFile gives an
 * Outcome for a file in the same way. A missing file fails for reading but is made for writing,
 * with version 1 and three tables. A file with no version is read as it is and upgraded at its
 * first write open. A newer or foreign file is refused for both accesses and left byte for byte as
 * it was, and a file that is no database is unreadable.
 */
#include "store/comfort_file.h"
#include "store/db_probe.h"
#include "store/sqlite_handle.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace veltrane {
namespace {

using test::Execute;
using test::Query;
using Rows = std::vector<std::vector<std::string>>;

// Reads the whole file as raw bytes so a file can be compared before and after; a missing file
// gives an empty string.
std::string ReadBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ComfortFileTest, AMissingFileIsMadeWholeForWritingAndNotForReading) {
    test::TempDir dir;
    const std::string file = dir.File("comfort.db");
    SqliteConnection db;
    // A read open of a missing file must fail as unreadable and must not create it, as the next
    // line checks.
    EXPECT_EQ(OpenComfortFile(db, file, ComfortAccess::Read).Kind(), FailureKind::Unreadable);
    EXPECT_FALSE(std::filesystem::exists(file));
    // A missing file passes the check.
    EXPECT_TRUE(CheckComfortFile(file).Ok());

    ASSERT_TRUE(OpenComfortFile(db, file, ComfortAccess::Write).Ok());
    ASSERT_TRUE(db.Close());
    // A fresh write open leaves version 1 and exactly these three tables, listed by name.
    EXPECT_EQ(Query(file, "PRAGMA user_version"), Rows{{"1"}});
    EXPECT_EQ(Query(file, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
              (Rows{{"chapter_place"}, {"reading_choice"}, {"replacement_rule"}}));
}

// A file written before comfort.db had a version: its rows stay, the tables it lacks are added
// and the version is set, all at its first open for writing.
TEST(ComfortFileTest, AnOldFileWithoutAVersionIsUpgradedKeepingItsRows) {
    test::TempDir dir;
    const std::string file = dir.File("comfort.db");
    ASSERT_TRUE(Execute(file, "CREATE TABLE reading_choice (name TEXT PRIMARY KEY, value TEXT "
                              "NOT NULL); INSERT INTO reading_choice VALUES ('theme', '3')"));
    SqliteConnection reader;
    ASSERT_TRUE(OpenComfortFile(reader, file, ComfortAccess::Read).Ok());
    ASSERT_TRUE(reader.Close());
    EXPECT_EQ(Query(file, "PRAGMA user_version"), Rows{{"0"}}); // reading changes nothing

    SqliteConnection writer;
    ASSERT_TRUE(OpenComfortFile(writer, file, ComfortAccess::Write).Ok());
    ASSERT_TRUE(writer.Close());
    EXPECT_EQ(Query(file, "PRAGMA user_version"), Rows{{"1"}});
    EXPECT_EQ(Query(file, "SELECT name, value FROM reading_choice"), (Rows{{"theme", "3"}}));
    // Three tables: the existing reading_choice and the two the upgrade added.
    EXPECT_EQ(Query(file, "SELECT count(*) FROM sqlite_master WHERE type = 'table'"), Rows{{"3"}});
}

// A newer reader's file and another program's file are refused for reading and for writing, with
// a detail that says which, and stay byte for byte as they were.
TEST(ComfortFileTest, ANewerOrForeignFileIsRefusedAndLeftUnchanged) {
    struct Case {
        const char* name;
        const char* sql;
        const char* detail;
    };
    // Each detail must name the reason: user_version 7 for the newer file, the table invoices for
    // the foreign one.
    const Case cases[] = {
        {"newer", "CREATE TABLE reading_choice (name TEXT, value TEXT); PRAGMA user_version = 7",
         "newer version (user_version 7)"},
        {"foreign", "CREATE TABLE invoices (id INTEGER)", "has the table \"invoices\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string file = dir.File("comfort.db");
        ASSERT_TRUE(Execute(file, c.sql));
        const std::string before = ReadBytes(file);
        // Both accesses are refused, and the connection is left closed after each.
        for (const ComfortAccess access : {ComfortAccess::Read, ComfortAccess::Write}) {
            SqliteConnection db;
            const Outcome opened = OpenComfortFile(db, file, access);
            EXPECT_EQ(opened.Kind(), FailureKind::Refused);
            EXPECT_NE(opened.Detail().find(c.detail), std::string::npos) << opened.Detail();
            EXPECT_FALSE(db.IsOpen());
        }
        EXPECT_EQ(CheckComfortFile(file).Kind(), FailureKind::Refused);
        // Equal bytes show that neither the opens nor the check wrote anything, not even a
        // version.
        EXPECT_EQ(ReadBytes(file), before);
    }
}

TEST(ComfortFileTest, AFileThatIsNoDatabaseIsUnreadable) {
    test::TempDir dir;
    const std::string file = dir.File("comfort.db");
    // 4096 bytes of 'x' are not a SQLite file, so a write open gives Unreadable rather than
    // Refused, and the bytes stay as written.
    std::ofstream(file, std::ios::binary) << std::string(4096, 'x');
    SqliteConnection db;
    EXPECT_EQ(OpenComfortFile(db, file, ComfortAccess::Write).Kind(), FailureKind::Unreadable);
    EXPECT_EQ(ReadBytes(file), std::string(4096, 'x'));
}

} // namespace
} // namespace veltrane
