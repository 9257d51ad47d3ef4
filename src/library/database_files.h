#pragma once
// The two database files and their tables, written down once. db1.mdb (settings and bookshelf)
// is read and written; sk.mdb (site profiles) is only read by the reader and written by the
// profile tool.

#include "library/file_placement.h"
#include "web/text.h"

#include <string>
#include <vector>

namespace veltrane {

inline constexpr char kReaderDatabaseFile[] = "db1.mdb";
inline constexpr char kSiteDatabaseFile[] = "sk.mdb";

// Column names of 书签列表, by position: 0 书籍名称 (book name) and 6 书库 (site name) are the
// keys the statements name; 1 to 5 hold author, book id, bookmark title, book sub-id and
// chapter index.
extern const std::vector<Text> kBookshelfColumns;
// Column names of 书库信息 that the program reads, in table order.
extern const std::vector<Text> kSiteProfileColumns;

// The statements that create the tables (UTF-8, CREATE TABLE IF NOT EXISTS).
[[nodiscard]] std::string ReaderDatabaseSchema();
[[nodiscard]] std::string SiteDatabaseSchema();

// Creates db1.mdb with its two empty tables when the file does not exist. A file that exists is
// never touched, even when it is not a readable database. The file appears whole or not at all.
// Returns false when the file is still missing afterwards.
bool EnsureReaderDatabase(const std::string& path, HardLinkCall hardLink = nullptr);
// Creates sk.mdb with an empty 书库信息 when missing (used by the profile tool).
bool EnsureSiteDatabase(const std::string& path, HardLinkCall hardLink = nullptr);

} // namespace veltrane
