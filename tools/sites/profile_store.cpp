#include "profile_store.h"

#include "reading/site_profile.h"
#include "store/database_files.h"
#include "store/record_set_store.h"
#include "web/codepage.h"

#include <sqlite3.h>

#include <map>
#include <set>

namespace veltrane::sites {
namespace {

constexpr int kBusyTimeoutMs = 5000;

// A connection that is closed, and its transaction rolled back, on every path.
class Database {
public:
    ~Database() {
        if (db_ != nullptr && !sqlite3_get_autocommit(db_))
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db_);
    }
    [[nodiscard]] bool Open(const std::string& file) {
        const int rc = sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
        if (rc == SQLITE_OK)
            sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        return rc == SQLITE_OK;
    }
    [[nodiscard]] bool Exec(const std::string& sql) {
        return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    [[nodiscard]] std::string Error() const { return db_ ? sqlite3_errmsg(db_) : "out of memory"; }
    sqlite3* get() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

class Statement {
public:
    Statement(sqlite3* db, const std::string& sql) {
        sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr);
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    [[nodiscard]] bool Ok() const { return stmt_ != nullptr; }
    void BindText(int index, const Text& value) {
        const std::string utf8 = Gb18030ToUtf8(value);
        sqlite3_bind_text(stmt_, index, utf8.data(), static_cast<int>(utf8.size()),
                          SQLITE_TRANSIENT);
    }
    void BindInteger(int index, long long value) { sqlite3_bind_int64(stmt_, index, value); }
    sqlite3_stmt* get() const { return stmt_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

const std::string kTable = "书库信息";

// Adds, as text columns, the profile fields an older table lacks.
bool AddMissingColumns(Database& db) {
    std::set<std::string> present;
    Statement info(db.get(), "SELECT name FROM pragma_table_info('" + kTable + "')");
    if (!info.Ok())
        return false;
    while (sqlite3_step(info.get()) == SQLITE_ROW)
        present.insert(reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 0)));
    for (const SiteProfileField& field : kSiteProfileFields) {
        if (!present.contains(field.name) &&
            !db.Exec("ALTER TABLE " + kTable + " ADD COLUMN " + field.name + " TEXT"))
            return false;
    }
    return true;
}

std::vector<long long> RowidsNamed(Database& db, const Text& name) {
    std::vector<long long> rowids;
    Statement select(db.get(), "SELECT rowid FROM " + kTable + " WHERE " +
                                   kSiteProfileFields[0].name + " = ? ORDER BY rowid");
    if (!select.Ok())
        return rowids;
    select.BindText(1, name);
    while (sqlite3_step(select.get()) == SQLITE_ROW)
        rowids.push_back(sqlite3_column_int64(select.get(), 0));
    return rowids;
}

bool Step(Statement& stmt) {
    return stmt.Ok() && sqlite3_step(stmt.get()) == SQLITE_DONE;
}

bool Store(Database& db, const SiteProfile& profile, std::optional<long long> rowid) {
    std::string sql;
    if (rowid) {
        sql = "UPDATE " + kTable + " SET ";
        for (std::size_t i = 0; i < kSiteProfileFieldCount; ++i)
            sql += std::string(i ? ", " : "") + kSiteProfileFields[i].name + " = ?";
        sql += " WHERE rowid = ?";
    } else {
        std::string names, marks;
        for (std::size_t i = 0; i < kSiteProfileFieldCount; ++i) {
            names += std::string(i ? ", " : "") + kSiteProfileFields[i].name;
            marks += i ? ", ?" : "?";
        }
        sql = "INSERT INTO " + kTable + " (" + names + ") VALUES (" + marks + ")";
    }
    Statement stmt(db.get(), sql);
    if (!stmt.Ok())
        return false;
    for (std::size_t i = 0; i < kSiteProfileFieldCount; ++i)
        stmt.BindText(static_cast<int>(i) + 1, profile.*kSiteProfileFields[i].member);
    if (rowid)
        stmt.BindInteger(static_cast<int>(kSiteProfileFieldCount) + 1, *rowid);
    return Step(stmt);
}

bool Remove(Database& db, long long rowid) {
    Statement stmt(db.get(), "DELETE FROM " + kTable + " WHERE rowid = ?");
    if (stmt.Ok())
        stmt.BindInteger(1, rowid);
    return Step(stmt);
}

bool ReplaceAll(Database& db, const std::vector<SiteProfile>& profiles) {
    // The stored rows of every imported name, oldest first; the imported profiles of a name take
    // them over in order.
    std::map<Text, std::vector<long long>> stored;
    std::map<Text, std::size_t> used;
    for (const SiteProfile& profile : profiles) {
        if (!stored.contains(profile.siteName))
            stored[profile.siteName] = RowidsNamed(db, profile.siteName);
    }
    for (const SiteProfile& profile : profiles) {
        const std::vector<long long>& rows = stored[profile.siteName];
        std::size_t& next = used[profile.siteName];
        const std::optional<long long> rowid =
            next < rows.size() ? std::optional<long long>(rows[next]) : std::nullopt;
        ++next;
        if (!Store(db, profile, rowid))
            return false;
    }
    for (const auto& [name, rows] : stored) {
        for (std::size_t k = used[name]; k < rows.size(); ++k) {
            if (!Remove(db, rows[k]))
                return false;
        }
    }
    return true;
}

} // namespace

bool ReadProfiles(const std::string& dbFile, const std::optional<Text>& name,
                  std::vector<SiteProfile>& profiles, std::string& error) {
    error.clear();
    RecordSetStore store([&](const Text& engineError) { error = Gb18030ToUtf8(engineError); });
    store.Connect(dbFile);
    if (name)
        store.Open(Gb("Select * from 书库信息 where 书库名称 = ?"), 1, {*name});
    else
        store.Open(Gb(kTable), 2);
    const int n = store.RecordCount();
    if (n < 0) {
        if (error.empty())
            error = "cannot read " + kTable;
        return false;
    }
    profiles.clear();
    for (int i = 0; i < n; ++i) {
        profiles.push_back(ReadSiteProfile(store));
        store.MoveNext();
    }
    return true;
}

bool WriteProfiles(const std::string& dbFile, const std::vector<SiteProfile>& profiles,
                   std::string& error) {
    if (!EnsureSiteDatabase(dbFile)) {
        error = "cannot create the file";
        return false;
    }
    Database db;
    // Statements run in one transaction: the table and columns made, every profile stored, or
    // nothing at all.
    const bool ok = db.Open(dbFile) && db.Exec("PRAGMA synchronous=FULL") &&
                    db.Exec("BEGIN IMMEDIATE") && db.Exec(SiteDatabaseSchema()) &&
                    AddMissingColumns(db) && ReplaceAll(db, profiles) && db.Exec("COMMIT");
    if (!ok)
        error = db.Error();
    return ok;
}

} // namespace veltrane::sites
