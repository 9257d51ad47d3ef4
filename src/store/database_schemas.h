#pragma once
// Every table the program keeps, written down once, with how an older file is brought up to
// date: db1.mdb (settings and bookshelf), sk.mdb (site profiles) and books.db (downloaded books).
// Names are UTF-8.

#include "text/text.h"

#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

class SqliteConnection;

// "CREATE TABLE IF NOT EXISTS table (c1 type, c2 type, ...);".
[[nodiscard]] std::string CreateTableStatement(std::string_view table,
                                               const std::vector<std::string>& columns,
                                               std::string_view type);

// db1.mdb: 设置 (font size and background colour choices, INTEGER) and 书签列表 (TEXT).
// Column names of 书签列表, by position: 0 书籍名称 (book name) and 6 书库 (site name) are the
// keys the statements name; 1 to 5 hold author, book id, bookmark title, book sub-id and
// chapter index.
extern const std::vector<Text> kBookshelfColumns;
// The statements that create the tables of db1.mdb.
[[nodiscard]] std::string ReaderDatabaseSchema();

// sk.mdb: 书库信息, one TEXT column per profile field. The fields are listed with the profile
// (kSiteProfileFields, reading/site/site_profile.h), which hands their names in here.
inline constexpr char kSiteProfileTable[] = "书库信息";
[[nodiscard]] std::string SiteTableSchema(const std::vector<std::string>& columns);
// Makes 书库信息 when missing and adds, as TEXT, the `columns` an older table lacks; the columns
// it has besides stay as they are. Runs inside the caller's transaction.
[[nodiscard]] bool PrepareSiteTable(SqliteConnection& db, const std::vector<std::string>& columns);

// books.db: tables `books` and `chapters`, `user_version` kBookStoreSchemaVersion, WAL.
inline constexpr int kBookStoreSchemaVersion = 2;
// The tables every version of books.db has.
inline constexpr const char* kBookStoreTables[] = {"books", "chapters"};
// Makes the tables of a new file, brings an older one up to kBookStoreSchemaVersion (once, when
// two processes open it at the same time), and sets the journal mode. A newer file is left as it
// is.
[[nodiscard]] bool PrepareBookStoreTables(SqliteConnection& db);

} // namespace veltrane
