/*
 * Writes a LocalBook into books.db. StoreLocalBook first opens the file through BookStore and
 * makes local_books when it is missing. Then, inside one transaction, it upserts the book row
 * under kLocalSite, replaces the book's chapters and records the source and choice. The first
 * failing step returns its message before Commit. KeptLocalChoice reads local_books back
 * read-only, so an import can reuse the last choice made for a book of the same name.
 */
#include "localbook/local_book_store.h"

#include "store/book_store.h"
#include "store/sqlite_handle.h"

#include <chrono>
#include <filesystem>

namespace veltrane::localbook {
namespace {

// Keyed by the books row id, so each book has at most one entry.
constexpr char kLocalBooksTable[] = R"(
CREATE TABLE IF NOT EXISTS local_books (
    book INTEGER PRIMARY KEY REFERENCES books (id) ON DELETE CASCADE,
    source TEXT NOT NULL,
    encoding TEXT NOT NULL,
    title_pattern TEXT NOT NULL,
    imported_at INTEGER NOT NULL);
)";

// Seconds since the Unix epoch, stored as imported_at and as each chapter's fetched_at.
long long Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The upsert keys on (site, name): importing a book of the same name again keeps its row id and
// updates book_id (the source path) and author. The id is then read back by a SELECT, since the
// update path inserts no row.
std::optional<long long> WriteBookRow(SqliteConnection& db, const LocalBook& book,
                                      const std::string& source) {
    SqliteStatement upsert(db,
                           "INSERT INTO books (site, name, book_id, book_sub_id, author, "
                           "chapter_list_url, chapter_url_prefix) VALUES (?, ?, ?, '', ?, '', '') "
                           "ON CONFLICT (site, name) DO UPDATE SET book_id = excluded.book_id, "
                           "author = excluded.author, chapter_list_url = '', "
                           "chapter_url_prefix = ''");
    if (!upsert.BindUtf8(1, kLocalSite) || !upsert.BindUtf8(2, book.name) ||
        !upsert.BindUtf8(3, source) || !upsert.BindUtf8(4, book.author) || !upsert.Run())
        return std::nullopt;
    SqliteStatement find(db, "SELECT id FROM books WHERE site = ? AND name = ?");
    if (!find.BindUtf8(1, kLocalSite) || !find.BindUtf8(2, book.name) || !find.Next())
        return std::nullopt;
    return find.IntAt(0);
}

bool WriteChapters(SqliteConnection& db, long long bookRow, const LocalBook& book) {
    // Deleting first means a re-import with fewer chapters leaves none of the old ones behind.
    if (!SqliteStatement(db, "DELETE FROM chapters WHERE book = ?", {bookRow}).Run())
        return false;
    SqliteStatement insert(db, "INSERT INTO chapters (book, idx, title, page_address, address, "
                               "page_title, body, fetched_at, body_address, listed) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 1)");
    const long long now = Now();
    // One statement is reset and rebound for each chapter. idx is 0-based and the address 1-based:
    // chapter 0 gets idx 0 and address "1" as its page_address, address and body_address.
    for (std::size_t k = 0; k < book.chapters.size(); ++k) {
        const LocalChapter& c = book.chapters[k];
        const std::string address = LocalChapterAddress(k);
        if (!insert.Reset() || !insert.BindInteger(1, bookRow) ||
            !insert.BindInteger(2, static_cast<long long>(k)) || !insert.BindUtf8(3, c.title) ||
            !insert.BindUtf8(4, address) || !insert.BindUtf8(5, address) ||
            !insert.BindUtf8(6, c.title) || !insert.BindUtf8(7, c.html) ||
            !insert.BindInteger(8, now) || !insert.BindUtf8(9, address) || !insert.Run())
            return false;
    }
    return true;
}

bool WriteChoice(SqliteConnection& db, long long bookRow, const std::string& source,
                 const LocalChoice& choice) {
    // The primary key on book makes this replace the previous import's row whole, encoding and
    // pattern together.
    SqliteStatement upsert(db, "INSERT OR REPLACE INTO local_books (book, source, encoding, "
                               "title_pattern, imported_at) VALUES (?, ?, ?, ?, ?)");
    return upsert.BindInteger(1, bookRow) && upsert.BindUtf8(2, source) &&
           upsert.BindUtf8(3, choice.encoding) && upsert.BindUtf8(4, choice.titlePattern) &&
           upsert.BindInteger(5, Now()) && upsert.Run();
}

std::string Failure(const std::string& booksDb, const std::string& why) {
    return "无法写入 " + booksDb + "：" + why;
}

} // namespace

// Index 0 gives "1", index 9 gives "10".
std::string LocalChapterAddress(std::size_t index) {
    return std::to_string(index + 1);
}

std::string StoreLocalBook(const std::string& booksDb, const LocalBook& book,
                           const std::string& source, const LocalChoice& choice) {
    {
        // Checks the file and makes or upgrades its tables, as every writer of books.db does.
        BookStore check;
        if (!check.Open(booksDb))
            return Failure(booksDb, check.LastError());
    }
    SqliteConnection db;
    if (!db.Open(booksDb, SqliteOpenMode::ReadWrite))
        return Failure(booksDb, db.ErrorMessage());
    // Runs before the transaction; IF NOT EXISTS leaves an existing table untouched.
    if (!db.Execute(kLocalBooksTable))
        return Failure(booksDb, db.ErrorMessage());
    SqliteTransaction transaction(db);
    if (!transaction.Begun())
        return Failure(booksDb, db.ErrorMessage());
    const std::optional<long long> row = WriteBookRow(db, book, source);
    if (!row || !WriteChapters(db, *row, book) || !WriteChoice(db, *row, source, choice) ||
        !transaction.Commit())
        return Failure(booksDb, db.ErrorMessage());
    return {};
}

std::optional<LocalChoice> KeptLocalChoice(const std::string& booksDb,
                                           const std::string& bookName) {
    // A missing books.db gives nothing without any attempt to open it.
    if (!std::filesystem::exists(booksDb))
        return std::nullopt;
    SqliteConnection db;
    if (!db.Open(booksDb, SqliteOpenMode::ReadOnly))
        return std::nullopt;
    SqliteStatement find(db, "SELECT l.encoding, l.title_pattern FROM local_books l JOIN books b "
                             "ON b.id = l.book WHERE b.site = ? AND b.name = ?");
    // Only a book under kLocalSite matches, so a downloaded book of the same name is never taken.
    if (!find.BindUtf8(1, kLocalSite) || !find.BindUtf8(2, bookName) || !find.Next())
        return std::nullopt;
    return LocalChoice{std::string(find.Utf8At(0)), std::string(find.Utf8At(1))};
}

} // namespace veltrane::localbook
