#pragma once
// Reads a database file behind the store's back, so tests see what really reached the file.

#include <sqlite3.h>

#include <string>
#include <vector>

namespace veltrane::test {

// Every row of `sql` (UTF-8) with its columns rendered as UTF-8 text, NULL as "<null>".
// Returns {{"<error: ...>"}} when the statement cannot run.
inline std::vector<std::vector<std::string>> Query(const std::string& file,
                                                   const std::string& sql) {
    sqlite3* db = nullptr;
    std::vector<std::vector<std::string>> rows;
    sqlite3_stmt* stmt = nullptr;
    // Read-write, as a real reader after a crash: it must be able to roll a leftover journal back.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        rows.push_back({std::string("<error: ") + sqlite3_errmsg(db) + ">"});
        sqlite3_close(db);
        return rows;
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            const auto* text = sqlite3_column_text(stmt, i);
            row.push_back(text ? reinterpret_cast<const char*>(text) : "<null>");
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

// Runs statements (UTF-8) on the file, creating it when missing; true when all ran.
inline bool Execute(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

} // namespace veltrane::test
