// The tables of the three files as the schemas make them, and older files brought up to date
// without losing what they hold.

#include "store/book_store.h"
#include "store/database_schemas.h"
#include "store/db_probe.h"
#include "store/sqlite_handle.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <thread>

namespace veltrane {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// The columns of a table, in order, as the file holds them.
Rows ColumnsOf(const std::string& file, const std::string& table) {
    return test::Query(file, "select name, type from pragma_table_info('" + table + "')");
}

// Stands for the profile's fields: two the oldest tables have, two added later.
const std::vector<std::string> kColumns = {"书库名称", "书库网站搜索页地址", "搜索方式",
                                           "网站编码"};

TEST(SiteTableTest, MissingColumnsAreAddedAndEverythingElseKept) {
    struct Case {
        const char* what;
        std::string before; // statements making the file, "" for an empty database
        Rows columns;       // afterwards
        Rows rows;          // 书库名称, 搜索方式 afterwards
    };
    const Rows all = {{"书库名称", "TEXT"},
                      {"书库网站搜索页地址", "TEXT"},
                      {"搜索方式", "TEXT"},
                      {"网站编码", "TEXT"}};
    const Case cases[] = {
        {"a new file", "", all, {}},
        {"an older table, with a profile",
         "create table 书库信息 (书库名称 TEXT, 书库网站搜索页地址 TEXT);"
         "insert into 书库信息 values ('旧站', 'http://old/');",
         all,
         {{"旧站", "<null>"}}},
        {"an older table with a column of its own",
         "create table 书库信息 (书库名称 text, 备注 text);"
         "insert into 书库信息 values ('旧站', '留着');",
         {{"书库名称", "TEXT"},
          {"备注", "TEXT"},
          {"书库网站搜索页地址", "TEXT"},
          {"搜索方式", "TEXT"},
          {"网站编码", "TEXT"}},
         {{"旧站", "<null>"}}},
        {"a complete table",
         "create table 书库信息 (书库名称 TEXT, 书库网站搜索页地址 TEXT, 搜索方式 TEXT, 网站编码 "
         "TEXT); insert into 书库信息 values ('新站', 'http://new/', 'GET', 'UTF-8');",
         all,
         {{"新站", "GET"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const std::string file = dir.File("sk.mdb");
        ASSERT_TRUE(test::Execute(file, c.before));
        {
            SqliteConnection db;
            ASSERT_TRUE(db.Open(file, SqliteOpenMode::ReadWrite));
            SqliteTransaction transaction(db);
            ASSERT_TRUE(transaction.Begun());
            EXPECT_TRUE(PrepareSiteTable(db, kColumns)) << db.ErrorMessage();
            EXPECT_TRUE(transaction.Commit());
        }
        EXPECT_EQ(ColumnsOf(file, kSiteProfileTable), c.columns);
        EXPECT_EQ(test::Query(file, "select 书库名称, 搜索方式 from 书库信息 order by rowid"),
                  c.rows);
    }
}

TEST(SiteTableTest, ATableThatCannotBeCompletedIsLeftAsItWas) {
    test::TempDir dir;
    const std::string file = dir.File("sk.mdb");
    // A view by that name cannot take columns.
    ASSERT_TRUE(test::Execute(file, "create view 书库信息 as select 'x' as 书库名称;"));
    {
        SqliteConnection db;
        ASSERT_TRUE(db.Open(file, SqliteOpenMode::ReadWrite));
        SqliteTransaction transaction(db);
        EXPECT_FALSE(PrepareSiteTable(db, kColumns));
        EXPECT_FALSE(db.ErrorMessage().empty());
    }
    EXPECT_EQ(test::Query(file, "select type from sqlite_master"), (Rows{{"view"}}));
}

TEST(SiteTableTest, ItsStatementMakesEveryColumnText) {
    EXPECT_EQ(SiteTableSchema(kColumns),
              "CREATE TABLE IF NOT EXISTS 书库信息 (书库名称 TEXT, 书库网站搜索页地址 TEXT, "
              "搜索方式 TEXT, 网站编码 TEXT);\n");
}

// Two programs opening a books.db of the first version at once: one upgrades it, the other waits
// and finds it done, instead of adding the new columns a second time.
TEST(BookStoreSchemaTest, TwoWritersOpeningAnOlderFileUpgradeItOnce) {
    test::TempDir dir;
    const std::string file = dir.File("books.db");
    ASSERT_TRUE(test::Execute(
        file, "PRAGMA journal_mode = WAL;"
              "CREATE TABLE books (id INTEGER PRIMARY KEY, site TEXT NOT NULL, name TEXT NOT "
              "NULL, book_id TEXT NOT NULL, book_sub_id TEXT NOT NULL, author TEXT NOT NULL, "
              "chapter_list_url TEXT NOT NULL, chapter_url_prefix TEXT NOT NULL, UNIQUE (site, "
              "name));"
              "CREATE TABLE chapters (book INTEGER NOT NULL REFERENCES books (id) ON DELETE "
              "CASCADE, idx INTEGER NOT NULL, title TEXT NOT NULL, page_address TEXT NOT NULL, "
              "address TEXT NOT NULL, page_title TEXT, body TEXT, fetched_at INTEGER NOT NULL "
              "DEFAULT 0, failed INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (book, idx));"
              "PRAGMA user_version = 1;"));
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        const std::string copy = dir.File("books" + std::to_string(round) + ".db");
        ASSERT_TRUE(test::Execute(file, "VACUUM INTO '" + copy + "'"));
        ASSERT_TRUE(test::Execute(copy, "PRAGMA journal_mode = WAL")); // as the program left it
        bool opened[2] = {false, false};
        std::string errors[2];
        std::thread writers[2];
        for (int k = 0; k < 2; ++k)
            writers[k] = std::thread([&, k] {
                BookStore store;
                opened[k] = store.Open(copy);
                errors[k] = store.LastError();
            });
        for (std::thread& writer : writers)
            writer.join();
        EXPECT_TRUE(opened[0]) << errors[0];
        EXPECT_TRUE(opened[1]) << errors[1];
        EXPECT_EQ(test::Query(copy, "PRAGMA user_version"), (Rows{{"2"}}));
        EXPECT_EQ(test::Query(copy, "select count(*) from pragma_table_info('chapters') where "
                                    "name in ('body_address', 'listed')"),
                  (Rows{{"2"}}));
    }
}

} // namespace
} // namespace veltrane
