#pragma once
// Reads a database file behind the store's back, so tests see what really reached the file.

#include <sqlite3.h>

#include <chrono>
#include <string>
#include <thread>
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

// Another connection holding the file's write lock (BEGIN IMMEDIATE) until `held` has passed:
// a writer of the file meanwhile waits for it, or fails as busy.
class WriteLockHolder {
public:
    WriteLockHolder(const std::string& file, std::chrono::milliseconds held) {
        // Its own COMMIT waits for readers, as a writing program would.
        locked_ =
            sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
            sqlite3_busy_timeout(db_, 10000) == SQLITE_OK &&
            sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (locked_)
            release_ = std::thread([this, held] {
                std::this_thread::sleep_for(held);
                released_ = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
            });
    }
    ~WriteLockHolder() {
        if (release_.joinable())
            release_.join();
        sqlite3_close(db_);
    }
    WriteLockHolder(const WriteLockHolder&) = delete;
    WriteLockHolder& operator=(const WriteLockHolder&) = delete;

    [[nodiscard]] bool Locked() const { return locked_; }
    // Waits for the lock to be let go; true when it was, by a clean COMMIT.
    [[nodiscard]] bool Release() {
        if (release_.joinable())
            release_.join();
        return released_;
    }

private:
    sqlite3* db_ = nullptr;
    bool locked_ = false;
    bool released_ = false;
    std::thread release_;
};

} // namespace veltrane::test
