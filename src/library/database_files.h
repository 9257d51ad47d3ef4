#pragma once
// The two database files and their tables, written down once. db1.mdb (settings and bookshelf)
// is read and written; sk.mdb (site profiles) is only read by the reader.

#include "web/text.h"

#include <string>
#include <vector>

namespace veltrane {

inline constexpr char kReaderDatabaseFile[] = "db1.mdb";
inline constexpr char kSiteDatabaseFile[] = "sk.mdb";

// Column names of 书签列表, by position.
extern const std::vector<Text> kBookshelfColumns;
// Column names of 书库信息 that the program reads, in table order.
extern const std::vector<Text> kSiteProfileColumns;

// Creates db1.mdb with its two empty tables when the file does not exist. A file that exists is
// never touched, even when it is not a readable database.
void EnsureReaderDatabase(const std::string& path);
// Creates sk.mdb with an empty 书库信息 when missing (used by the profile tool).
void EnsureSiteDatabase(const std::string& path);

} // namespace veltrane
