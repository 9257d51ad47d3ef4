/*
 * Keeps the shelf checker's records in books.db: for each book, the chapter catalogue last seen
 * and the result of its last check, plus when the last whole-shelf run finished. Open must succeed
 * before any other call. It lets BookStore open or check the file, then opens it read-write itself
 * and creates the three tables if they are absent. Writers bind every value and, on failure, store
 * the engine's message through Fail and return false. Readers return an empty vector or nullopt
 * when nothing is stored.
 */
#include "store/shelf_update_store.h"

#include "store/book_store.h"

namespace veltrane {
namespace {

// The CHECK (id = 1) on the primary key allows at most one row in shelf_check_runs, so
// SetLastShelfCheck's INSERT OR REPLACE always overwrites that row. shelf_checks is keyed by
// (site, name), so it holds one check per book.
constexpr char kCheckTables[] =
    "CREATE TABLE IF NOT EXISTS shelf_catalogue (site TEXT NOT NULL, name TEXT NOT NULL, "
    "idx INTEGER NOT NULL, title TEXT, address TEXT, kind INTEGER NOT NULL DEFAULT 0, "
    "PRIMARY KEY (site, name, idx));"
    "CREATE TABLE IF NOT EXISTS shelf_checks (site TEXT NOT NULL, name TEXT NOT NULL, "
    "checked_at INTEGER, outcome INTEGER, chapters INTEGER, new_chapters INTEGER, "
    "placeholders INTEGER, lost_chapters INTEGER, renamed INTEGER, newest_title TEXT, "
    "detail TEXT, PRIMARY KEY (site, name));"
    "CREATE TABLE IF NOT EXISTS shelf_check_runs (id INTEGER PRIMARY KEY CHECK (id = 1), "
    "finished_at INTEGER);";

// Column order must match the positions CheckAt reads, 0 to 10. LastCheck appends its WHERE clause
// to this text.
constexpr char kCheckColumns[] =
    "SELECT site, name, checked_at, outcome, chapters, new_chapters, placeholders, "
    "lost_chapters, renamed, newest_title, detail FROM shelf_checks";

// Integer columns are cast back to CheckOutcome and int in the same order SaveCheck bound them.
// The detail column is copied from its UTF-8 bytes into a std::string.
ShelfCheck CheckAt(const SqliteStatement& row) {
    ShelfCheck check;
    check.siteName = row.TextAt(0);
    check.bookName = row.TextAt(1);
    check.checkedAt = row.IntAt(2);
    check.outcome = static_cast<CheckOutcome>(row.IntAt(3));
    check.chapters = static_cast<int>(row.IntAt(4));
    check.newChapters = static_cast<int>(row.IntAt(5));
    check.placeholders = static_cast<int>(row.IntAt(6));
    check.lostChapters = static_cast<int>(row.IntAt(7));
    check.renamed = static_cast<int>(row.IntAt(8));
    check.newestTitle = row.TextAt(9);
    check.detail = std::string(row.Utf8At(10));
    return check;
}

} // namespace

// The downloads' store makes or checks the file first, so a file that is not a books.db is
// refused before a table is added to it.
bool ShelfUpdateStore::Open(const std::string& path) {
    BookStore books;
    if (!books.Open(path)) {
        lastError_ = books.LastError();
        return false;
    }
    // db_ is open when Execute fails, so Fail reports the engine's own message rather than the
    // not-open text.
    if (!db_.Open(path, SqliteOpenMode::ReadWrite) || !db_.Execute(kCheckTables))
        return Fail();
    // Clears any message left by an earlier failed Open.
    lastError_.clear();
    return true;
}

bool ShelfUpdateStore::Fail() {
    // Always returns false, so callers can write `Run() || Fail()` and return that value directly.
    lastError_ = db_.IsOpen() ? db_.ErrorMessage() : "books.db is not open";
    return false;
}

std::vector<KnownChapter> ShelfUpdateStore::KnownCatalogue(const Text& siteName,
                                                           const Text& bookName) {
    std::vector<KnownChapter> chapters;
    SqliteStatement select(db_,
                           "SELECT title, address, kind FROM shelf_catalogue "
                           "WHERE site = ? AND name = ? ORDER BY idx",
                           {siteName, bookName});
    while (select.Next())
        chapters.push_back(
            {select.TextAt(0), select.TextAt(1), static_cast<ChapterKind>(select.IntAt(2))});
    return chapters;
}

bool ShelfUpdateStore::SaveKnownCatalogue(const Text& siteName, const Text& bookName,
                                          const std::vector<KnownChapter>& chapters) {
    // Old rows are deleted and new ones inserted inside one transaction. Any failure returns
    // before Commit is reached.
    SqliteTransaction transaction(db_);
    if (!transaction.Begun() ||
        !SqliteStatement(db_, "DELETE FROM shelf_catalogue WHERE site = ? AND name = ?",
                         {siteName, bookName})
             .Run())
        return Fail();
    // idx is the vector position k, so KnownCatalogue's ORDER BY idx returns chapters in the saved
    // order: three chapters are stored as idx 0, 1 and 2.
    for (std::size_t k = 0; k < chapters.size(); ++k) {
        const KnownChapter& c = chapters[k];
        if (!SqliteStatement(db_,
                             "INSERT INTO shelf_catalogue (site, name, idx, title, address, kind) "
                             "VALUES (?, ?, ?, ?, ?, ?)",
                             {siteName, bookName, static_cast<long long>(k), c.title, c.address,
                              static_cast<long long>(c.kind)})
                 .Run())
            return Fail();
    }
    return transaction.Commit() || Fail();
}

// address is not part of the key, so every row of this book that carries the address gets the new
// kind.
bool ShelfUpdateStore::MarkChapter(const Text& siteName, const Text& bookName, const Text& address,
                                   ChapterKind kind) {
    return SqliteStatement(db_,
                           "UPDATE shelf_catalogue SET kind = ? "
                           "WHERE site = ? AND name = ? AND address = ?",
                           {static_cast<long long>(kind), siteName, bookName, address})
               .Run() ||
           Fail();
}

std::optional<ShelfCheck> ShelfUpdateStore::LastCheck(const Text& siteName, const Text& bookName) {
    SqliteStatement select(db_, std::string(kCheckColumns) + " WHERE site = ? AND name = ?",
                           {siteName, bookName});
    if (select.Next())
        return CheckAt(select);
    return std::nullopt;
}

std::vector<ShelfCheck> ShelfUpdateStore::Checks() {
    std::vector<ShelfCheck> checks;
    SqliteStatement select(db_, kCheckColumns);
    while (select.Next())
        checks.push_back(CheckAt(select));
    return checks;
}

// INSERT OR REPLACE on the (site, name) key replaces the book's previous check, keeping only the
// latest one.
bool ShelfUpdateStore::SaveCheck(const ShelfCheck& c) {
    return SqliteStatement(
               db_,
               "INSERT OR REPLACE INTO shelf_checks (site, name, checked_at, outcome, chapters, "
               "new_chapters, placeholders, lost_chapters, renamed, newest_title, detail) "
               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               {c.siteName, c.bookName, c.checkedAt, static_cast<long long>(c.outcome),
                static_cast<long long>(c.chapters), static_cast<long long>(c.newChapters),
                static_cast<long long>(c.placeholders), static_cast<long long>(c.lostChapters),
                static_cast<long long>(c.renamed), c.newestTitle, Text(c.detail)})
               .Run() ||
           Fail();
}

std::optional<long long> ShelfUpdateStore::LastShelfCheck() {
    SqliteStatement select(db_, "SELECT finished_at FROM shelf_check_runs WHERE id = 1");
    // Yields nullopt until SetLastShelfCheck has written row 1.
    if (select.Next())
        return select.IntAt(0);
    return std::nullopt;
}

bool ShelfUpdateStore::SetLastShelfCheck(long long at) {
    return SqliteStatement(
               db_, "INSERT OR REPLACE INTO shelf_check_runs (id, finished_at) VALUES (1, ?)", {at})
               .Run() ||
           Fail();
}

} // namespace veltrane
