/*
 * Decides whether an opened SQLite file may be used as a books.db by reading only its user_version
 * and its table names. A file that cannot be read, lacks a table of kBookStoreTables, or has a
 * version outside 0..schemaVersion is Refused with an English reason. A file with no tables at
 * version 0 is Empty, and the rest is Ours.
 */
#include "store/book_store_file.h"

#include "store/database_schemas.h"
#include "store/sqlite_handle.h"

#include <set>

namespace veltrane {
namespace {

// Runs a query, calling `row` for each row; false with the engine's text when it fails.
template <typename Row>
bool EachRow(SqliteConnection& db, const char* sql, Row row, std::string& problem) {
    SqliteStatement stmt(db, sql);
    while (stmt.Next())
        row(stmt);
    // Done tells a loop that ran past the last row from one that stopped on an error, so only a
    // failed query records a problem.
    if (!stmt.Done())
        problem = db.ErrorMessage();
    return stmt.Done();
}

BookStoreFileCheck Refused(std::string problem) {
    return {BookStoreFileKind::Refused, std::move(problem)};
}

} // namespace

BookStoreFileCheck CheckBookStoreFile(SqliteConnection& db, int schemaVersion) {
    std::string problem;
    long long version = 0;
    std::set<std::string> tables;
    // The && skips the table query once the version query fails, so problem keeps that first
    // query's message.
    const bool read =
        EachRow(
            db, "PRAGMA user_version",
            [&](const SqliteStatement& stmt) { version = stmt.IntAt(0); }, problem) &&
        EachRow(
            db, "SELECT name FROM sqlite_master WHERE type = 'table'",
            [&](const SqliteStatement& stmt) { tables.emplace(stmt.Utf8At(0)); }, problem);
    if (!read)
        return Refused("it cannot be read as a database (" + problem + ")");
    if (tables.empty() && version == 0)
        return {BookStoreFileKind::Empty, {}};
    for (const char* table : kBookStoreTables)
        if (!tables.contains(table))
            return Refused("it is not a books.db: it has no table \"" + std::string(table) +
                           "\" (user_version " + std::to_string(version) + ")");
    // 0 with the tables: a file whose making stopped before its version was written.
    if (version < 0 || version > schemaVersion)
        return Refused("it is not a books.db this program reads: its user_version is " +
                       std::to_string(version) + ", this program reads up to " +
                       std::to_string(schemaVersion));
    return {BookStoreFileKind::Ours, {}};
}

} // namespace veltrane
