#pragma once
// The two database files and their tables, written down once. db1.mdb (settings and bookshelf)
// is read and written; sk.mdb (site profiles) is only read by the reader and written by the
// profile tool.

#include "library/safe_file.h"
#include "web/text.h"

#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

inline constexpr char kReaderDatabaseFile[] = "db1.mdb";
inline constexpr char kSiteDatabaseFile[] = "sk.mdb";

// Column names of 书签列表, by position: 0 书籍名称 (book name) and 6 书库 (site name) are the
// keys the statements name; 1 to 5 hold author, book id, bookmark title, book sub-id and
// chapter index.
extern const std::vector<Text> kBookshelfColumns;

// The statements that create the tables of db1.mdb (UTF-8, CREATE TABLE IF NOT EXISTS). The
// site profiles' table is written down with the profile's fields (reading/site_profile.h).
[[nodiscard]] std::string ReaderDatabaseSchema();
// "CREATE TABLE IF NOT EXISTS table (c1 type, c2 type, ...);" for UTF-8 names.
[[nodiscard]] std::string CreateTableStatement(std::string_view table,
                                               const std::vector<std::string>& columns,
                                               std::string_view type);

// Creates db1.mdb with its two empty tables when the file does not exist. A file that exists is
// never touched, even when it is not a readable database. The file appears whole or not at all.
// Returns false when the file is still missing afterwards.
bool EnsureReaderDatabase(const std::string& path, HardLinkCall hardLink = nullptr);
// Creates the database file `path` with the tables of `schema` when the file does not exist,
// under the same rules as EnsureReaderDatabase.
bool EnsureDatabase(const std::string& path, const std::string& schema,
                    HardLinkCall hardLink = nullptr);

} // namespace veltrane
