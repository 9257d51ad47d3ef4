/*
 * Reads the site profiles from their table and writes them back by name. Reading goes through
 * RecordSetStore, optionally filtered to one name. Writing uses a direct SQLite connection inside
 * one transaction. The transaction makes the table and its columns, then ReplaceAll matches each
 * imported profile to a stored row of the same name (Store updates or inserts it) and Remove drops
 * stored rows left over.
 */
#include "profile_store.h"

#include "reading/site/site_profile.h"
#include "store/database_files.h"
#include "store/record_set_store.h"
#include "store/sqlite_handle.h"
#include "text/codepage.h"

#include <map>

namespace veltrane::sites {
namespace {

// Held as a std::string so that the SQL below can be built by concatenation.
const std::string kTable = kSiteProfileTable;

// The column names in the order of kSiteProfileFields, which is also the order Store binds values
// in.
std::vector<std::string> ProfileColumns() {
    std::vector<std::string> columns;
    for (const SiteProfileField& field : kSiteProfileFields)
        columns.emplace_back(field.name);
    return columns;
}

// The first profile field is the column matched against `name`; rows come oldest first by rowid,
// which is what ReplaceAll relies on to take rows over in order.
std::vector<long long> RowidsNamed(SqliteConnection& db, const Text& name) {
    std::vector<long long> rowids;
    SqliteStatement select(db,
                           "SELECT rowid FROM " + kTable + " WHERE " + kSiteProfileFields[0].name +
                               " = ? ORDER BY rowid",
                           {name});
    while (select.Next())
        rowids.push_back(select.IntAt(0));
    return rowids;
}

// With a rowid this updates that row, otherwise it inserts. For fields a and b it builds "UPDATE t
// SET a = ?, b = ? WHERE rowid = ?": fields take placeholders 1..N and the rowid takes N+1. False
// when the statement cannot be prepared or run.
bool Store(SqliteConnection& db, const SiteProfile& profile, std::optional<long long> rowid) {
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
    SqliteStatement stmt(db, sql);
    if (!stmt.Ok())
        return false;
    // A value that cannot be bound is stored as NULL.
    for (std::size_t i = 0; i < kSiteProfileFieldCount; ++i)
        (void)stmt.BindText(static_cast<int>(i) + 1, profile.*kSiteProfileFields[i].member);
    if (rowid)
        (void)stmt.BindInteger(static_cast<int>(kSiteProfileFieldCount) + 1, *rowid);
    return stmt.Run();
}

bool Remove(SqliteConnection& db, long long rowid) {
    return SqliteStatement(db, "DELETE FROM " + kTable + " WHERE rowid = ?", {rowid}).Run();
}

// Rows of names absent from `profiles` are never touched. Example: stored rows 3 and 7 are named
// A. Three imported A profiles update 3, then 7, then insert a new row. One imported A profile
// updates 3 and removes 7.
bool ReplaceAll(SqliteConnection& db, const std::vector<SiteProfile>& profiles) {
    // The stored rows of every imported name, oldest first; the imported profiles of a name take
    // them over in order.
    std::map<Text, std::vector<long long>> stored;
    // How many stored rows of each name have been taken over so far; it also handles a name
    // repeated in `profiles`.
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
    // Every name in `stored` came from `profiles`, so used[name] already holds its count here.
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
    // Cleared first so that the check below can tell an error the engine reported from a silent
    // failure.
    error.clear();
    RecordSetStore store([&](const Text& engineError) { error = Gb18030ToUtf8(engineError); });
    store.Connect(dbFile);
    if (name)
        store.OpenStatement(Gb("Select * from 书库信息 where 书库名称 = ?"), {*name});
    else
        store.OpenTable(Gb(kTable));
    // A negative count means the file or the table could not be read; `profiles` is cleared only
    // past this point, so it is left as it was on failure.
    const int n = store.RecordCount();
    if (n < 0) {
        if (error.empty())
            error = "cannot read " + kTable;
        return false;
    }
    profiles.clear();
    // Each pass reads the current record, then advances the store to the next.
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
    SqliteConnection db;
    if (!db.Open(dbFile, SqliteOpenMode::ReadWrite) || !db.Execute("PRAGMA synchronous=FULL")) {
        error = db.ErrorMessage();
        return false;
    }
    // Statements run in one transaction: the table and columns made, every profile stored, or
    // nothing at all.
    SqliteTransaction transaction(db);
    // The && chain stops at the first failing step, so nothing is committed after a failure.
    const bool ok = transaction.Begun() && PrepareSiteTable(db, ProfileColumns()) &&
                    ReplaceAll(db, profiles) && transaction.Commit();
    if (!ok)
        error = db.ErrorMessage();
    return ok;
}

} // namespace veltrane::sites
