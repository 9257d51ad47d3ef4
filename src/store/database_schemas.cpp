#include "store/database_schemas.h"

#include "store/sqlite_handle.h"
#include "text/codepage.h"

#include <iterator>
#include <set>

namespace veltrane {
namespace {

// The order is the position order kBookshelfColumns and the bookshelf table rely on, 0 through 6.
const char* const kBookshelfColumnsUtf8[] = {"书籍名称", "作者",     "书号", "书签",
                                             "书号前缀", "章节序号", "书库"};
const char* const kSettingsColumnsUtf8[] = {"字体大小", "背景颜色"};

// Each UTF-8 name is converted with Gb, so the column names compare as Text in the program's code
// page.
template <size_t N> std::vector<Text> AsTexts(const char* const (&names)[N]) {
    std::vector<Text> out;
    for (const char* name : names)
        out.push_back(Gb(name));
    return out;
}

// N is deduced from the array, so the statement always lists exactly the array's names in order.
template <size_t N>
std::string CreateTable(const char* table, const char* const (&names)[N], const char* type) {
    return CreateTableStatement(table, std::vector<std::string>(std::begin(names), std::end(names)),
                                type);
}

// WAL with synchronous NORMAL: every committed chapter survives the process being killed, and a
// commit costs no fsync, which matters at hundreds of chapters a second.
constexpr char kBookStoreSchema[] = R"(
PRAGMA journal_mode = WAL;
PRAGMA synchronous = NORMAL;
PRAGMA foreign_keys = ON;
BEGIN;
CREATE TABLE IF NOT EXISTS books (
    id INTEGER PRIMARY KEY,
    site TEXT NOT NULL,
    name TEXT NOT NULL,
    book_id TEXT NOT NULL,
    book_sub_id TEXT NOT NULL,
    author TEXT NOT NULL,
    chapter_list_url TEXT NOT NULL,
    chapter_url_prefix TEXT NOT NULL,
    UNIQUE (site, name));
CREATE TABLE IF NOT EXISTS chapters (
    book INTEGER NOT NULL REFERENCES books (id) ON DELETE CASCADE,
    idx INTEGER NOT NULL,
    title TEXT NOT NULL,
    page_address TEXT NOT NULL,
    address TEXT NOT NULL,
    page_title TEXT,
    body TEXT,
    fetched_at INTEGER NOT NULL DEFAULT 0,
    failed INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (book, idx));
COMMIT;
)";

// Version 2: `body_address`, the address a stored body was read from (a chapter whose address
// changed keeps its text until the new one answers), and `listed`, 0 for a stored chapter the
// site's catalogue no longer lists.
constexpr char kBookStoreUpgradeTo2[] = R"(
ALTER TABLE chapters ADD COLUMN body_address TEXT;
ALTER TABLE chapters ADD COLUMN listed INTEGER NOT NULL DEFAULT 1;
UPDATE chapters SET body_address = address WHERE body IS NOT NULL;
)";

// LIMIT 0 reads no rows. The statement prepares only when both the table and the column exist, so
// Ok() alone answers presence.
bool HasColumn(SqliteConnection& db, const char* table, const char* column) {
    return SqliteStatement(db, std::string("SELECT ") + column + " FROM " + table + " LIMIT 0")
        .Ok();
}

// The version check, the new columns and the version bump all commit together or not at all.
bool UpgradeBookStore(SqliteConnection& db) {
    SqliteTransaction transaction(db);
    if (!transaction.Begun())
        return false;
    long long found = 0;
    {
        SqliteStatement version(db, "PRAGMA user_version");
        if (!version.Next())
            return false;
        found = version.IntAt(0);
    }
    // A newer file, say version 3, returns true untouched. Versions 0 and 1 go on.
    if (found >= kBookStoreSchemaVersion)
        return true;
    const std::string bump = "PRAGMA user_version = " + std::to_string(kBookStoreSchemaVersion);
    // Tables of this version whose version number was never written need no new columns.
    const bool columnsThere = HasColumn(db, "chapters", "body_address");
    // The steps short-circuit in order, so any failure returns false before Commit is reached.
    return (columnsThere || db.Execute(kBookStoreUpgradeTo2)) && db.Execute(bump) &&
           transaction.Commit();
}

} // namespace

const std::vector<Text> kBookshelfColumns = AsTexts(kBookshelfColumnsUtf8);

// Names are not quoted. ("t", {"a","b"}, "TEXT") gives "CREATE TABLE IF NOT EXISTS t (a TEXT, b
// TEXT);\n", and no columns gives "t ();".
std::string CreateTableStatement(std::string_view table, const std::vector<std::string>& columns,
                                 std::string_view type) {
    std::string sql = "CREATE TABLE IF NOT EXISTS " + std::string(table) + " (";
    for (size_t i = 0; i < columns.size(); ++i)
        sql += (i ? ", " : "") + columns[i] + " " + std::string(type);
    return sql + ");\n";
}

std::string ReaderDatabaseSchema() {
    // The settings columns are INTEGER and the bookshelf columns TEXT. IF NOT EXISTS leaves an
    // existing table as it is.
    return CreateTable("设置", kSettingsColumnsUtf8, "INTEGER") +
           CreateTable("书签列表", kBookshelfColumnsUtf8, "TEXT");
}

std::string SiteTableSchema(const std::vector<std::string>& columns) {
    return CreateTableStatement(kSiteProfileTable, columns, "TEXT");
}

bool PrepareSiteTable(SqliteConnection& db, const std::vector<std::string>& columns) {
    if (!db.Execute(SiteTableSchema(columns)))
        return false;
    std::set<std::string, std::less<>> present;
    SqliteStatement info(db, std::string("SELECT name FROM pragma_table_info('") +
                                 kSiteProfileTable + "')");
    if (!info.Ok())
        return false;
    while (info.Next())
        present.emplace(info.Utf8At(0));
    // Any ALTER that fails stops the loop. Columns added before it stay, within the caller's
    // transaction.
    for (const std::string& column : columns) {
        if (!present.contains(column) &&
            !db.Execute(std::string("ALTER TABLE ") + kSiteProfileTable + " ADD COLUMN " + column +
                        " TEXT"))
            return false;
    }
    return true;
}

bool PrepareBookStoreTables(SqliteConnection& db) {
    return db.Execute(kBookStoreSchema) && UpgradeBookStore(db);
}

} // namespace veltrane
