/*
 * Opens comfort.db and checks it before any use. Examine reads only the version and the table
 * names, and it refuses a table outside the three or a version above kComfortSchemaVersion. For
 * writing, an older file is brought to the current schema in one transaction. On any failure the
 * connection is closed again and the Outcome says why.
 */
#include "store/comfort_file.h"

#include "store/sqlite_handle.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <string_view>
#include <system_error>

namespace veltrane {
namespace {

constexpr std::array<std::string_view, 3> kComfortTables{"reading_choice", "replacement_rule",
                                                         "chapter_place"};

// Each CREATE uses IF NOT EXISTS, so the script can run over an older file that already has some
// of the tables.
constexpr char kSchema[] =
    "CREATE TABLE IF NOT EXISTS reading_choice (name TEXT PRIMARY KEY, value TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS replacement_rule (position INTEGER PRIMARY KEY, "
    "pattern TEXT NOT NULL, is_regex INTEGER NOT NULL, replacement TEXT NOT NULL, "
    "scope TEXT NOT NULL, site TEXT NOT NULL, book TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS chapter_place (site TEXT NOT NULL, book TEXT NOT NULL, "
    "chapter INTEGER NOT NULL, fraction REAL NOT NULL, paragraph TEXT NOT NULL, "
    "PRIMARY KEY (site, book));";

Outcome Unreadable(const SqliteConnection& db, const std::string& path) {
    return Outcome::Failed(FailureKind::Unreadable,
                           path + " cannot be read as a database (" + db.ErrorMessage() + ")");
}

// The file's version, or a refusal: tables that are not ours, or a version this program does not
// read. Reads only the header and the schema.
Outcome Examine(SqliteConnection& db, const std::string& path, long long& version) {
    std::set<std::string> tables;
    SqliteStatement versionRow(db, "PRAGMA user_version");
    // A file that is not a database fails here, on its first read, and is reported as Unreadable.
    if (!versionRow.Next())
        return Unreadable(db, path);
    version = versionRow.IntAt(0);
    SqliteStatement names(db, "SELECT name FROM sqlite_master WHERE type = 'table'");
    while (names.Next())
        tables.emplace(names.Utf8At(0));
    if (!names.Done())
        return Unreadable(db, path);
    // Only extra tables are refused. An empty file, or one lacking some of the three, passes this
    // check.
    for (const std::string& table : tables)
        if (std::find(kComfortTables.begin(), kComfortTables.end(), table) == kComfortTables.end())
            return Outcome::Failed(FailureKind::Refused,
                                   path + " is not a comfort.db: it has the table \"" + table +
                                       "\"");
    if (version < 0 || version > kComfortSchemaVersion)
        return Outcome::Failed(FailureKind::Refused,
                               path + " is of a newer version (user_version " +
                                   std::to_string(version) + "); this reader reads up to " +
                                   std::to_string(kComfortSchemaVersion));
    return {};
}

// Every table, and the version, in one transaction: a file is upgraded whole or not at all.
Outcome MakeCurrent(SqliteConnection& db, const std::string& path) {
    // BEGIN IMMEDIATE takes the write lock at once, so a second writer fails here instead of
    // partway through the script.
    if (!db.Execute("BEGIN IMMEDIATE"))
        return Outcome::Failed(FailureKind::Unwritable, path + ": " + db.ErrorMessage());
    const bool made = db.Execute(kSchema) &&
                      db.Execute("PRAGMA user_version = " + std::to_string(kComfortSchemaVersion));
    // The engine's message is saved before ROLLBACK, which could replace it. The rollback undoes
    // any table made before the failure.
    if (!made || !db.Execute("COMMIT")) {
        const std::string error = db.ErrorMessage();
        (void)db.Execute("ROLLBACK");
        return Outcome::Failed(FailureKind::Unwritable, path + ": " + error);
    }
    return {};
}

bool Exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

} // namespace

Outcome OpenComfortFile(SqliteConnection& db, const std::string& path, ComfortAccess access) {
    const SqliteOpenMode mode =
        access == ComfortAccess::Read ? SqliteOpenMode::ReadOnly : SqliteOpenMode::ReadWriteCreate;
    // An empty path is reported as Unreadable without the connection being opened.
    if (path.empty() || !db.Open(path, mode))
        return path.empty() ? Outcome::Failed(FailureKind::Unreadable, "no comfort.db is kept")
                            : Unreadable(db, path);
    long long version = 0;
    if (Outcome examined = Examine(db, path, version); !examined.Ok()) {
        (void)db.Close();
        return examined;
    }
    // Read access never writes, so an older file is read as it stands. A file already at the
    // current version is not rewritten.
    if (access == ComfortAccess::Write && version < kComfortSchemaVersion) {
        if (Outcome made = MakeCurrent(db, path); !made.Ok()) {
            (void)db.Close();
            return made;
        }
    }
    return {};
}

Outcome CheckComfortFile(const std::string& path) {
    // A missing file passes, since read mode would fail to open it rather than create it.
    if (!Exists(path))
        return {};
    SqliteConnection db;
    return OpenComfortFile(db, path, ComfortAccess::Read);
}

} // namespace veltrane
