#pragma once
// comfort.db, beside db1.mdb: the reader's reading choices (reading_choice), replacement rules
// (replacement_rule) and places in chapters (chapter_place). The one place that makes its tables
// and knows its version. user_version 1 holds all three. A file of version 0 (written before the
// file had a version) keeps the tables and rows it has, and gains the missing tables and its
// version in one transaction when it is first opened for writing. A file of a newer version, or
// one that holds tables of another program, is refused and left exactly as it is.

#include "text/outcome.h"

#include <string>

namespace veltrane {

class SqliteConnection;

inline constexpr int kComfortSchemaVersion = 1;

enum class ComfortAccess {
    Read,  // a missing file fails and is not created
    Write, // a missing file is made with every table; an old one is upgraded
};

// Opens `path` into `db`, checked (and for writing made or upgraded) as above.
[[nodiscard]] Outcome OpenComfortFile(SqliteConnection& db, const std::string& path,
                                      ComfortAccess access);
// Whether a present comfort.db can be used, without changing it: a missing file is fine.
[[nodiscard]] Outcome CheckComfortFile(const std::string& path);

} // namespace veltrane
