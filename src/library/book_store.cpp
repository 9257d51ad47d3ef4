/*
 * Keeps offline copies of books in an SQLite file, with one books row per (site, name) and one
 * chapters row per index. Text is converted to UTF-8 at every bind and back at every read.
 * Statement wraps prepare, bind, step and finalize, and Transaction wraps BEGIN IMMEDIATE with a
 * rollback on scope exit. BookStore::State holds the connection, the path and the last error,
 * which failing methods fill through Fail. SaveCatalogue writes a book's chapter list,
 * StoreChapter and MarkChapterFailed then fill single chapters, and LoadBook, ListBooks and the
 * complete-copy queries read them back.
 */
#include "library/book_store.h"

#include "library/book_store_file.h"
#include "web/codepage.h"

#include <sqlite3.h>

#include <initializer_list>
#include <utility>
#include <variant>

namespace veltrane {
namespace {

// How long a connection waits for another connection's lock before a statement fails as busy; set
// on every connection in OpenBookStoreFile.
constexpr int kBusyTimeoutMs = 5000;
constexpr int kSchemaVersion = 1;

// WAL with synchronous NORMAL: every committed chapter survives the process being killed, and a
// commit costs no fsync, which matters at hundreds of chapters a second.
constexpr char kSchema[] = R"(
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

using Value = std::variant<Text, long long>;

// Text is converted with Gb18030ToUtf8 before binding, so the database holds UTF-8, and TextAt
// converts back on reading.
std::string Utf8(const Text& t) {
    return Gb18030ToUtf8(t);
}

// One prepared statement, finalized on every path out.
class Statement {
public:
    // Binds the values to parameters 1, 2, and so on, in list order. After the first failed
    // prepare or bind, ok_ stays false and Next and Run report failure without stepping. A null db
    // fails the same way, so with no file open every statement fails before it runs.
    Statement(sqlite3* db, const char* sql, std::initializer_list<Value> values) {
        ok_ = db && sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) == SQLITE_OK;
        int i = 1;
        for (const Value& v : values) {
            if (!ok_)
                break;
            if (const Text* text = std::get_if<Text>(&v)) {
                const std::string utf8 = Utf8(*text);
                // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is
                // destroyed at the end of this block, before the statement runs.
                ok_ = sqlite3_bind_text(stmt_, i, utf8.data(), static_cast<int>(utf8.size()),
                                        SQLITE_TRANSIENT) == SQLITE_OK;
            } else {
                ok_ = sqlite3_bind_int64(stmt_, i, std::get<long long>(v)) == SQLITE_OK;
            }
            ++i;
        }
    }
    // sqlite3_finalize accepts a null statement, so a failed prepare needs no special case.
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // True while there is a row; false at the end or on failure (see Done).
    bool Next() {
        if (!ok_)
            return false;
        const int rc = sqlite3_step(stmt_);
        // done_ lets callers tell the normal end of rows from an error. After either one, ok_ is
        // false and later calls step no further.
        done_ = rc == SQLITE_DONE;
        ok_ = rc == SQLITE_ROW;
        return ok_;
    }
    // Runs a statement without rows; true when it ran to its end.
    bool Run() {
        // For INSERT, UPDATE and DELETE the first step returns SQLITE_DONE. An UPDATE or DELETE
        // that matches no row still counts as run.
        Next();
        return done_;
    }
    [[nodiscard]] bool Done() const { return done_; }
    [[nodiscard]] bool IsNull(int i) const { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }
    [[nodiscard]] Text TextAt(int i) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
        // A NULL column gives a null pointer here and so an empty Text; IsNull tells the two apart
        // where it matters, as for chapter bodies.
        return p ? Utf8ToGb18030({p, static_cast<size_t>(sqlite3_column_bytes(stmt_, i))}) : Text();
    }
    [[nodiscard]] long long IntAt(int i) const { return sqlite3_column_int64(stmt_, i); }

private:
    sqlite3_stmt* stmt_ = nullptr;
    bool ok_ = false;
    bool done_ = false;
};

// BEGIN IMMEDIATE … COMMIT, rolled back when not committed.
class Transaction {
public:
    // IMMEDIATE takes the write lock at the start, so any wait for another writer happens here
    // under the busy timeout rather than partway through the writes.
    explicit Transaction(sqlite3* db) : db_(db) {
        begun_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // A return before Commit, or a COMMIT that failed, undoes every statement run since BEGIN.
    ~Transaction() {
        if (begun_ && !committed_)
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    [[nodiscard]] bool Begun() const { return begun_; }
    bool Commit() {
        committed_ = begun_ && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        return committed_;
    }

private:
    sqlite3* db_;
    bool begun_ = false;
    bool committed_ = false;
};

// Finds a book's row id by its (site, name) key, which the schema keeps unique.
constexpr char kBookRow[] = "SELECT id FROM books WHERE site = ? AND name = ?";

// The file, opened only when it is a books.db or (for writing) may become one: the check reads
// before anything is written, so a damaged or foreign file is refused as it is.
sqlite3* OpenBookStoreFile(const std::string& path, BookStoreAccess access, std::string& error) {
    // ReadOnly never creates a file; ReadWrite creates a missing one.
    const int flags = access == BookStoreAccess::ReadOnly
                          ? SQLITE_OPEN_READONLY
                          : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // When the open fails, the handle may still be allocated and hold the message.
        // sqlite3_close on null does nothing, so the close is safe either way.
        error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // Accepted are a file of ours in either mode, and an empty database only when it is opened for
    // writing, where PrepareTables then gives it the tables.
    const BookStoreFileCheck check = CheckBookStoreFile(db, kSchemaVersion);
    if (check.kind == BookStoreFileKind::Ours ||
        (check.kind == BookStoreFileKind::Empty && access == BookStoreAccess::ReadWrite))
        return db;
    // A read-only caller gets this explanation for an empty database; any other refusal passes on
    // the check's own message.
    error = check.kind == BookStoreFileKind::Empty ? "it holds no books yet (an empty database)"
                                                   : check.problem;
    sqlite3_close(db);
    return nullptr;
}

// Makes the tables of a new file, brings an older one up to date, and sets the journal mode.
bool PrepareTables(sqlite3* db) {
    const std::string version = "PRAGMA user_version = " + std::to_string(kSchemaVersion);
    return sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) == SQLITE_OK &&
           sqlite3_exec(db, version.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

} // namespace

struct BookStore::State {
    sqlite3* db = nullptr;
    std::string path;
    std::string lastError;

    // sqlite3_close accepts null, so a store that never opened is destroyed without a check.
    ~State() { sqlite3_close(db); }

    // Always returns false, so callers can write return state_->Fail(). The message is read before
    // any local Transaction rolls back, because the return value is computed before locals are
    // destroyed.
    bool Fail() {
        lastError = db ? sqlite3_errmsg(db) : "books.db is not open";
        return false;
    }

    // The id is looked up by key because sqlite3_last_insert_rowid is not set when an upsert takes
    // its UPDATE branch.
    std::optional<long long> BookRow(const Text& siteName, const Text& bookName) {
        Statement find(db, kBookRow, {siteName, bookName});
        if (find.Next())
            return find.IntAt(0);
        return std::nullopt;
    }

    // The book's row, made or updated from the book's own fields.
    std::optional<long long> WriteBook(const OfflineBook& book) {
        // Site and name are the key and never change; every other column takes the new value on
        // conflict, so the row id, and with it the book's chapters, stay.
        Statement upsert(db,
                         "INSERT INTO books (site, name, book_id, book_sub_id, author, "
                         "chapter_list_url, chapter_url_prefix) VALUES (?, ?, ?, ?, ?, ?, ?) "
                         "ON CONFLICT (site, name) DO UPDATE SET book_id = excluded.book_id, "
                         "book_sub_id = excluded.book_sub_id, author = excluded.author, "
                         "chapter_list_url = excluded.chapter_list_url, "
                         "chapter_url_prefix = excluded.chapter_url_prefix",
                         {book.siteName, book.bookName, book.bookId, book.bookSubId, book.author,
                          book.chapterListUrl, book.chapterUrlPrefix});
        if (!upsert.Run())
            return std::nullopt;
        return BookRow(book.siteName, book.bookName);
    }

    // A chapter that moved to another address is another chapter: its old copy goes.
    bool WriteChapter(long long book, const OfflineChapter& c, const Text& pageAddress) {
        // In the SET list, the bare address is the stored value and excluded.address is the new
        // one. SQLite evaluates every expression before assigning any, so address can change in
        // the same statement. With the same address, page_title, body, fetched_at and failed stay.
        // With a new address, a CASE without ELSE gives NULL for page_title and body, and
        // fetched_at and failed go back to 0.
        Statement upsert(
            db,
            "INSERT INTO chapters (book, idx, title, page_address, address) VALUES (?, ?, ?, ?, ?) "
            "ON CONFLICT (book, idx) DO UPDATE SET title = excluded.title, "
            "page_address = excluded.page_address, address = excluded.address, "
            "page_title = CASE WHEN address = excluded.address THEN page_title END, "
            "body = CASE WHEN address = excluded.address THEN body END, "
            "fetched_at = CASE WHEN address = excluded.address THEN fetched_at ELSE 0 END, "
            "failed = CASE WHEN address = excluded.address THEN failed ELSE 0 END",
            {book, static_cast<long long>(c.index), c.title, pageAddress, c.address});
        return upsert.Run();
    }

    std::optional<long long> CompleteBook(const Text& siteName, const Text& bookName,
                                          const Text& chapterListUrl) {
        // A copy is complete only when the stored chapter-list URL equals the one given, the book
        // has at least one chapter, and no chapter has a NULL body. A book without chapters is
        // never complete.
        Statement find(db,
                       "SELECT b.id FROM books b WHERE b.site = ? AND b.name = ? AND "
                       "b.chapter_list_url = ? AND EXISTS (SELECT 1 FROM chapters c WHERE "
                       "c.book = b.id) AND NOT EXISTS (SELECT 1 FROM chapters c WHERE c.book = "
                       "b.id AND c.body IS NULL)",
                       {siteName, bookName, chapterListUrl});
        if (find.Next())
            return find.IntAt(0);
        return std::nullopt;
    }
};

BookStore::BookStore() : state_(std::make_unique<State>()) {}
BookStore::~BookStore() = default;

// Any previous connection is closed first, even when the new open then fails. The path is recorded
// either way, and IsOpen reports false until an open succeeds.
bool BookStore::Open(const std::string& path, BookStoreAccess access) {
    sqlite3_close(state_->db);
    state_->db = nullptr;
    state_->path = path;
    state_->lastError.clear();
    sqlite3* db = OpenBookStoreFile(path, access, state_->lastError);
    if (!db)
        return false;
    // Tables are created only with write access; a read-only open relies on the check having found
    // a file of ours.
    if (access == BookStoreAccess::ReadWrite && !PrepareTables(db)) {
        state_->lastError = sqlite3_errmsg(db);
        sqlite3_close(db);
        return false;
    }
    state_->db = db;
    return true;
}

const std::string& BookStore::Path() const {
    return state_->path;
}

bool BookStore::IsOpen() const {
    return state_->db != nullptr;
}

std::string BookStore::LastError() const {
    return state_->lastError;
}

// Replaces the book's whole chapter list in one transaction: the book row first, then each chapter
// at its index, then the removal of rows past the end. pageAddresses pairs with the chapters by
// position, and a chapter without an address gets an empty Text.
bool BookStore::SaveCatalogue(const OfflineBook& book, const std::vector<Text>& pageAddresses) {
    Transaction transaction(state_->db);
    if (!transaction.Begun())
        return state_->Fail();
    const std::optional<long long> row = state_->WriteBook(book);
    if (!row)
        return state_->Fail();
    for (std::size_t i = 0; i < book.chapters.size(); ++i) {
        const Text page = i < pageAddresses.size() ? pageAddresses[i] : Text();
        // Any failure returns while the Transaction is uncommitted, so its destructor rolls back
        // every row written so far.
        if (!state_->WriteChapter(*row, book.chapters[i], page))
            return state_->Fail();
    }
    // Example: a catalogue that shrank from 120 chapters to 100 deletes idx 100 to 119, together
    // with their stored bodies.
    Statement trim(state_->db, "DELETE FROM chapters WHERE book = ? AND idx >= ?",
                   {*row, static_cast<long long>(book.chapters.size())});
    if (!trim.Run() || !transaction.Commit())
        return state_->Fail();
    return true;
}

// Writing a body clears failed. The book is found by its key in a subquery, so an unknown book or
// index updates no row and still returns true.
bool BookStore::StoreChapter(const Text& siteName, const Text& bookName, int index,
                             const StoredChapterPage& page, long long fetchedAt) {
    Statement store(
        state_->db,
        "UPDATE chapters SET page_title = ?, body = ?, fetched_at = ?, failed = 0 "
        "WHERE idx = ? AND book = (SELECT id FROM books WHERE site = ? AND name = ?)",
        {page.pageTitle, page.body, fetchedAt, static_cast<long long>(index), siteName, bookName});
    return store.Run() || state_->Fail();
}

// Sets only failed; a body stored earlier and its fetch time stay.
bool BookStore::MarkChapterFailed(const Text& siteName, const Text& bookName, int index) {
    Statement mark(state_->db,
                   "UPDATE chapters SET failed = 1 WHERE idx = ? AND book = (SELECT id FROM "
                   "books WHERE site = ? AND name = ?)",
                   {static_cast<long long>(index), siteName, bookName});
    return mark.Run() || state_->Fail();
}

bool BookStore::DeleteBook(const Text& siteName, const Text& bookName) {
    Statement remove(state_->db, "DELETE FROM books WHERE site = ? AND name = ?",
                     {siteName, bookName});
    return remove.Run() || state_->Fail();
}

// Returns nullopt without an error for an unknown book, and nullopt with lastError set when a step
// fails.
std::optional<OfflineBook> BookStore::LoadBook(const Text& siteName, const Text& bookName) const {
    Statement head(state_->db,
                   "SELECT id, book_id, book_sub_id, author, chapter_list_url, chapter_url_prefix "
                   "FROM books WHERE site = ? AND name = ?",
                   {siteName, bookName});
    if (!head.Next()) {
        if (!head.Done())
            state_->Fail();
        return std::nullopt;
    }
    OfflineBook book;
    book.siteName = siteName;
    book.bookName = bookName;
    book.bookId = head.TextAt(1);
    book.bookSubId = head.TextAt(2);
    book.author = head.TextAt(3);
    book.chapterListUrl = head.TextAt(4);
    book.chapterUrlPrefix = head.TextAt(5);
    Statement rows(state_->db,
                   "SELECT idx, title, address, body, failed, fetched_at FROM chapters "
                   "WHERE book = ? ORDER BY idx",
                   {head.IntAt(0)});
    while (rows.Next()) {
        OfflineChapter c;
        c.index = static_cast<int>(rows.IntAt(0));
        c.title = rows.TextAt(1);
        c.address = rows.TextAt(2);
        // A chapter counts as stored when its body is not NULL, so an empty stored body still
        // counts, even though TextAt gives an empty Text for both.
        c.stored = !rows.IsNull(3);
        c.body = rows.TextAt(3);
        c.failed = rows.IntAt(4) != 0;
        // fetched_at is reported only for stored chapters and is 0 otherwise.
        c.fetchedAt = c.stored ? rows.IntAt(5) : 0;
        book.chapters.push_back(std::move(c));
    }
    if (!rows.Done()) {
        state_->Fail();
        return std::nullopt;
    }
    return book;
}

// Page addresses in chapter order, as SaveCatalogue wrote them. An unknown book gives an empty
// list, and a failed step gives the addresses read so far; neither sets lastError.
std::vector<Text> BookStore::PageAddresses(const Text& siteName, const Text& bookName) const {
    std::vector<Text> pages;
    Statement rows(state_->db,
                   "SELECT page_address FROM chapters WHERE book = (SELECT id FROM books WHERE "
                   "site = ? AND name = ?) ORDER BY idx",
                   {siteName, bookName});
    while (rows.Next())
        pages.push_back(rows.TextAt(0));
    return pages;
}

// The LEFT JOIN keeps books that have no chapters. count(c.idx) counts chapters, count(c.body)
// counts only stored ones, and coalesce turns the NULL sum of a chapterless book into 0. Example:
// 10 chapters with 7 bodies and 2 failures give 10, 7, 2.
std::vector<StoredBookSummary> BookStore::ListBooks() const {
    std::vector<StoredBookSummary> books;
    Statement rows(state_->db,
                   "SELECT b.site, b.name, b.author, count(c.idx), count(c.body), "
                   "coalesce(sum(c.failed), 0) FROM books b LEFT JOIN chapters c ON c.book = b.id "
                   "GROUP BY b.id ORDER BY b.site, b.name",
                   {});
    while (rows.Next())
        books.push_back({rows.TextAt(0), rows.TextAt(1), rows.TextAt(2),
                         static_cast<int>(rows.IntAt(3)), static_cast<int>(rows.IntAt(4)),
                         static_cast<int>(rows.IntAt(5))});
    if (!rows.Done())
        state_->Fail();
    return books;
}

// Serves a chapter only from a complete copy whose list URL matches. Otherwise, or when the index
// has no row, it returns nullopt. A NULL page_title becomes an empty Text.
std::optional<StoredChapterPage> BookStore::CompleteCopyChapter(const Text& siteName,
                                                                const Text& bookName,
                                                                const Text& chapterListUrl,
                                                                int index) const {
    const std::optional<long long> book = state_->CompleteBook(siteName, bookName, chapterListUrl);
    if (!book)
        return std::nullopt;
    Statement row(state_->db, "SELECT page_title, body FROM chapters WHERE book = ? AND idx = ?",
                  {*book, static_cast<long long>(index)});
    if (!row.Next())
        return std::nullopt;
    return StoredChapterPage{row.TextAt(0), row.TextAt(1)};
}

// The same test as CompleteCopyChapter, without reading any chapter.
bool BookStore::HasCompleteCopy(const Text& siteName, const Text& bookName,
                                const Text& chapterListUrl) const {
    return state_->CompleteBook(siteName, bookName, chapterListUrl).has_value();
}

} // namespace veltrane
