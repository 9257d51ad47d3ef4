#pragma once
// Tells whether an opened file is a books.db before anything reads from it or writes to it, so
// that a damaged file, or another program's SQLite file, is refused as it is: no table added, no
// journal mode switched, no user_version rewritten.

#include <string>

namespace veltrane {

class SqliteConnection;

enum class BookStoreFileKind {
    Empty,   // a database without any table (a file of zero bytes, too): a books.db may be made
    Ours,    // the tables of books.db, at a schema version this program reads
    Refused, // anything else; `problem` says what
};

struct BookStoreFileCheck {
    BookStoreFileKind kind = BookStoreFileKind::Refused;
    std::string problem; // English, without the file's name
};

// Reads only the file's header and schema. `schemaVersion` is the newest user_version this
// program writes; a file with a newer one is refused.
[[nodiscard]] BookStoreFileCheck CheckBookStoreFile(SqliteConnection& db, int schemaVersion);

} // namespace veltrane
