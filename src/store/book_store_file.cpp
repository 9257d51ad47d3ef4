#include "store/book_store_file.h"

#include <set>

namespace veltrane {
namespace {

// The tables every version of books.db has.
const char* const kBookStoreTables[] = {"books", "chapters"};

// Runs a query, calling `row` for each row; false with the engine's text when it fails.
template <typename Row> bool EachRow(sqlite3* db, const char* sql, Row row, std::string& problem) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (rc == SQLITE_OK)
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            row(stmt);
    const bool ok = rc == SQLITE_DONE;
    if (!ok)
        problem = sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    return ok;
}

BookStoreFileCheck Refused(std::string problem) {
    return {BookStoreFileKind::Refused, std::move(problem)};
}

} // namespace

BookStoreFileCheck CheckBookStoreFile(sqlite3* db, int schemaVersion) {
    std::string problem;
    long long version = 0;
    std::set<std::string> tables;
    const bool read =
        EachRow(
            db, "PRAGMA user_version",
            [&](sqlite3_stmt* stmt) { version = sqlite3_column_int64(stmt, 0); }, problem) &&
        EachRow(
            db, "SELECT name FROM sqlite_master WHERE type = 'table'",
            [&](sqlite3_stmt* stmt) {
                const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
                tables.insert(name ? name : "");
            },
            problem);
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
