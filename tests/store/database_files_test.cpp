/*
 * Checks EnsureReaderDatabase, which makes a missing reader database with empty tables and leaves
 * an existing file, even an empty or broken one, byte for byte as it was. A RecordSetStore is then
 * used on the result: on a made file its writes land in the tables, and on a corrupt file it
 * reports the error through its callback and its writes leave the file unchanged. A path whose
 * directory does not exist gives false and leaves nothing behind.
 */
#include "store/database_files.h"
#include "store/db_probe.h"
#include "store/record_set_store.h"
#include "support/temp_dir.h"
#include "text/codepage.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace veltrane {
namespace {

using test::Query;
using Rows = std::vector<std::vector<std::string>>;

// Reads the whole file as raw bytes; a missing file gives an empty string.
std::string ReadBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// Counts the entries of a directory to show that no temporary or partial file is left.
size_t EntriesIn(const std::filesystem::path& dir) {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

TEST(DatabaseFilesTest, MissingReaderDatabaseIsCreatedWithEmptyTables) {
    test::TempDir dir;
    const std::string file = dir.File("db1.mdb");
    ASSERT_TRUE(EnsureReaderDatabase(file));
    EXPECT_EQ(EntriesIn(dir.Path()), 1u); // no temporary file left behind

    std::vector<Text> errors;
    RecordSetStore store([&](const Text& e) { errors.push_back(e); });
    store.Connect(file);
    store.OpenTable(Gb("设置"));
    EXPECT_EQ(store.RecordCount(), 0);
    store.AddRecord();
    store.WriteInteger(0, 1); // both columns of 设置 take integers
    store.WriteInteger(1, 2);
    store.Update();
    store.OpenTable(Gb("书签列表"));
    EXPECT_EQ(store.RecordCount(), 0);
    EXPECT_TRUE(errors.empty());

    EXPECT_EQ(Query(file, "select 字体大小, 背景颜色 from 设置"), (Rows{{"1", "2"}}));
    // The bookshelf table must have seven TEXT columns, named in order as kBookshelfColumns turned
    // from GB18030 into UTF-8.
    Rows columns = Query(file, "select name, type from pragma_table_info('书签列表')");
    ASSERT_EQ(columns.size(), 7u);
    EXPECT_EQ(columns[0][0], "书籍名称");
    EXPECT_EQ(columns[6][0], "书库");
    for (size_t i = 0; i < columns.size(); ++i) {
        EXPECT_EQ(columns[i][0], Gb18030ToUtf8(kBookshelfColumns[i]));
        EXPECT_EQ(columns[i][1], "TEXT");
    }
}

TEST(DatabaseFilesTest, PresentFilesAreNeverTouched) {
    // The bytes hold a NUL, so the case takes its length from sizeof minus the terminator.
    static constexpr char kGarbage[] = "garbage\0\x81\x30 that is no SQLite file";
    struct Case {
        const char* what;
        std::string bytes;
    };
    test::TempDir dir;
    const std::string valid = dir.File("valid");
    ASSERT_TRUE(test::Execute(valid, "create table 设置 (a integer, b integer);"
                                     "insert into 设置 values (2, 3)"));
    const Case cases[] = {
        {"not a database", std::string(kGarbage, sizeof kGarbage - 1)},
        {"an empty file", ""},
        {"a database with data", ReadBytes(valid)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = dir.File("db1.mdb");
        WriteBytes(file, c.bytes);
        // Any existing file counts as success and is not rewritten, even when empty or not a
        // database.
        EXPECT_TRUE(EnsureReaderDatabase(file));
        EXPECT_EQ(ReadBytes(file), c.bytes);
        // Removed so the next case starts with no file.
        std::filesystem::remove(file);
    }
}

TEST(DatabaseFilesTest, CorruptReaderDatabaseGetsTheErrorBoxAndStaysAsItWas) {
    test::TempDir dir;
    const std::string file = dir.File("db1.mdb");
    const std::string garbage(4096, '\x5a');
    WriteBytes(file, garbage);
    // The corrupt file exists, so EnsureReaderDatabase succeeds; the fault shows only when the
    // store opens a table.
    ASSERT_TRUE(EnsureReaderDatabase(file));

    std::vector<Text> errors;
    RecordSetStore store([&](const Text& e) { errors.push_back(e); });
    store.Connect(file);
    store.OpenTable(Gb("设置"));
    // Opening 设置 reports exactly one error, whose text says the file is not a database.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("not a database"), std::string::npos) << errors[0];
    // With the open failed, RecordCount gives -1 and ReadInteger gives 0.
    EXPECT_EQ(store.RecordCount(), -1);
    EXPECT_EQ(store.ReadInteger(0), 0);
    store.DeleteEveryRow();
    store.AddRecord();
    store.WriteInteger(0, 1);
    store.Update();
    // None of the writes that follow reached the file.
    EXPECT_EQ(ReadBytes(file), garbage);
}

TEST(DatabaseFilesTest, UnwritableDirectoryGivesFalse) {
    test::TempDir dir;
    // The parent directory does not exist, so nothing can be created and the temporary directory
    // stays empty.
    EXPECT_FALSE(EnsureReaderDatabase(dir.File("no-such-dir/db1.mdb")));
    EXPECT_EQ(EntriesIn(dir.Path()), 0u);
}

} // namespace
} // namespace veltrane
