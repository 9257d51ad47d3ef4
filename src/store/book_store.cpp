#include "store/book_store.h"

#include "store/book_store_file.h"
#include "store/book_store_merge.h"
#include "web/codepage.h"

#include <sqlite3.h>

#include <initializer_list>
#include <utility>
#include <variant>

namespace veltrane {

const Text kUnlistedNote = Gb("（已不在目录中）");

namespace {

constexpr int kBusyTimeoutMs = 5000;
constexpr int kSchemaVersion = 2;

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

// Version 2: `body_address`, the address a stored body was read from (a chapter whose address
// changed keeps its text until the new one answers), and `listed`, 0 for a stored chapter the
// site's catalogue no longer lists.
constexpr char kUpgradeTo2[] = R"(
ALTER TABLE chapters ADD COLUMN body_address TEXT;
ALTER TABLE chapters ADD COLUMN listed INTEGER NOT NULL DEFAULT 1;
UPDATE chapters SET body_address = address WHERE body IS NOT NULL;
)";

using Value = std::variant<Text, long long>;

std::string Utf8(const Text& t) {
    return Gb18030ToUtf8(t);
}

// One prepared statement, finalized on every path out.
class Statement {
public:
    Statement(sqlite3* db, const char* sql, std::initializer_list<Value> values) {
        ok_ = db && sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) == SQLITE_OK;
        int i = 1;
        for (const Value& v : values) {
            if (!ok_)
                break;
            if (const Text* text = std::get_if<Text>(&v)) {
                const std::string utf8 = Utf8(*text);
                ok_ = sqlite3_bind_text(stmt_, i, utf8.data(), static_cast<int>(utf8.size()),
                                        SQLITE_TRANSIENT) == SQLITE_OK;
            } else {
                ok_ = sqlite3_bind_int64(stmt_, i, std::get<long long>(v)) == SQLITE_OK;
            }
            ++i;
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // True while there is a row; false at the end or on failure (see Done).
    bool Next() {
        if (!ok_)
            return false;
        const int rc = sqlite3_step(stmt_);
        done_ = rc == SQLITE_DONE;
        ok_ = rc == SQLITE_ROW;
        return ok_;
    }
    // Runs a statement without rows; true when it ran to its end.
    bool Run() {
        Next();
        return done_;
    }
    [[nodiscard]] bool Done() const { return done_; }
    [[nodiscard]] bool IsNull(int i) const { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }
    [[nodiscard]] Text TextAt(int i) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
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
    explicit Transaction(sqlite3* db) : db_(db) {
        begun_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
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

constexpr char kBookRow[] = "SELECT id FROM books WHERE site = ? AND name = ?";

// The file, opened only when it is a books.db or (for writing) may become one: the check reads
// before anything is written, so a damaged or foreign file is refused as it is.
sqlite3* OpenBookStoreFile(const std::string& path, BookStoreAccess access, std::string& error) {
    const int flags = access == BookStoreAccess::ReadOnly
                          ? SQLITE_OPEN_READONLY
                          : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    const BookStoreFileCheck check = CheckBookStoreFile(db, kSchemaVersion);
    if (check.kind == BookStoreFileKind::Ours ||
        (check.kind == BookStoreFileKind::Empty && access == BookStoreAccess::ReadWrite))
        return db;
    error = check.kind == BookStoreFileKind::Empty ? "it holds no books yet (an empty database)"
                                                   : check.problem;
    sqlite3_close(db);
    return nullptr;
}

bool HasColumn(sqlite3* db, const char* table, const char* column) {
    const std::string probe = std::string("SELECT ") + column + " FROM " + table + " LIMIT 0";
    sqlite3_stmt* stmt = nullptr;
    const bool has = sqlite3_prepare_v2(db, probe.c_str(), -1, &stmt, nullptr) == SQLITE_OK;
    sqlite3_finalize(stmt);
    return has;
}

// Brings the tables up to kSchemaVersion, in one transaction so that two processes opening the
// file at once upgrade it once. A newer file is left as it is.
bool UpgradeSchema(sqlite3* db) {
    Transaction transaction(db);
    if (!transaction.Begun())
        return false;
    long long found = 0;
    {
        Statement version(db, "PRAGMA user_version", {});
        if (!version.Next())
            return false;
        found = version.IntAt(0);
    }
    if (found >= kSchemaVersion)
        return true;
    const std::string bump = "PRAGMA user_version = " + std::to_string(kSchemaVersion);
    // Tables of this version whose version number was never written need no new columns.
    const bool columnsThere = HasColumn(db, "chapters", "body_address");
    return (columnsThere ||
            sqlite3_exec(db, kUpgradeTo2, nullptr, nullptr, nullptr) == SQLITE_OK) &&
           sqlite3_exec(db, bump.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK &&
           transaction.Commit();
}

// Makes the tables of a new file, brings an older one up to date, and sets the journal mode.
bool PrepareTables(sqlite3* db) {
    return sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) == SQLITE_OK && UpgradeSchema(db);
}

} // namespace

struct BookStore::State {
    sqlite3* db = nullptr;
    std::string path;
    std::string lastError;

    ~State() { sqlite3_close(db); }

    bool Fail() {
        lastError = db ? sqlite3_errmsg(db) : "books.db is not open";
        return false;
    }

    std::optional<long long> BookRow(const Text& siteName, const Text& bookName) {
        Statement find(db, kBookRow, {siteName, bookName});
        if (find.Next())
            return find.IntAt(0);
        return std::nullopt;
    }

    // The book's row, made or updated from the book's own fields.
    std::optional<long long> WriteBook(const OfflineBook& book) {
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

    // The book's stored catalogue rows, in order, without their copies.
    std::optional<std::vector<StoredCatalogueRow>> CatalogueRows(long long book) {
        std::vector<StoredCatalogueRow> rows;
        Statement select(db,
                         "SELECT idx, title, address, coalesce(body, '') <> '' FROM chapters "
                         "WHERE book = ? ORDER BY idx",
                         {book});
        while (select.Next())
            rows.push_back({static_cast<int>(select.IntAt(0)), select.TextAt(1), select.TextAt(2),
                            select.IntAt(3) != 0});
        if (!select.Done())
            return std::nullopt;
        return rows;
    }

    // Rewrites the book's rows as `merged` orders them: every stored row is first moved out of
    // the way (to a negative index), then each merged row is put in place, and the stored rows
    // left over go.
    bool WriteMerged(long long book, const std::vector<MergedCatalogueRow>& merged,
                     const OfflineBook& read, const std::vector<Text>& pageAddresses) {
        if (!Statement(db, "UPDATE chapters SET idx = -1 - idx WHERE book = ?", {book}).Run())
            return false;
        for (std::size_t k = 0; k < merged.size(); ++k) {
            const auto at = static_cast<long long>(k);
            const MergedCatalogueRow& m = merged[k];
            if (m.readRow == -1) {
                if (!Statement(db,
                               "UPDATE chapters SET idx = ?, listed = 0 WHERE book = ? AND idx = ?",
                               {at, book, -1LL - m.storedIndex})
                         .Run())
                    return false;
                continue;
            }
            const auto r = static_cast<std::size_t>(m.readRow);
            const OfflineChapter& c = read.chapters[r];
            const Text page = r < pageAddresses.size() ? pageAddresses[r] : Text();
            const bool ran =
                m.storedIndex == -1
                    ? Statement(db,
                                "INSERT INTO chapters (book, idx, title, page_address, address) "
                                "VALUES (?, ?, ?, ?, ?)",
                                {book, at, c.title, page, c.address})
                          .Run()
                    : Statement(
                          db,
                          "UPDATE chapters SET idx = ?, title = ?, page_address = ?, "
                          "failed = CASE WHEN address = ? THEN failed ELSE 0 END, "
                          "address = ?, listed = 1 WHERE book = ? AND idx = ?",
                          {at, c.title, page, c.address, c.address, book, -1LL - m.storedIndex})
                          .Run();
            if (!ran)
                return false;
        }
        return Statement(db, "DELETE FROM chapters WHERE book = ? AND idx < 0", {book}).Run();
    }

    std::optional<long long> CompleteBook(const Text& siteName, const Text& bookName,
                                          const Text& chapterListUrl) {
        Statement find(db,
                       "SELECT b.id FROM books b WHERE b.site = ? AND b.name = ? AND "
                       "b.chapter_list_url = ? AND EXISTS (SELECT 1 FROM chapters c WHERE "
                       "c.book = b.id) AND NOT EXISTS (SELECT 1 FROM chapters c WHERE c.book = "
                       "b.id AND coalesce(c.body, '') = '')",
                       {siteName, bookName, chapterListUrl});
        if (find.Next())
            return find.IntAt(0);
        return std::nullopt;
    }
};

BookStore::BookStore() : state_(std::make_unique<State>()) {}
BookStore::~BookStore() = default;

bool BookStore::Open(const std::string& path, BookStoreAccess access) {
    sqlite3_close(state_->db);
    state_->db = nullptr;
    state_->path = path;
    state_->lastError.clear();
    sqlite3* db = OpenBookStoreFile(path, access, state_->lastError);
    if (!db)
        return false;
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

bool BookStore::SaveCatalogue(const OfflineBook& book, const std::vector<Text>& pageAddresses) {
    Transaction transaction(state_->db);
    if (!transaction.Begun())
        return state_->Fail();
    const std::optional<long long> row = state_->WriteBook(book);
    if (!row)
        return state_->Fail();
    const std::optional<std::vector<StoredCatalogueRow>> stored = state_->CatalogueRows(*row);
    if (!stored)
        return state_->Fail();
    std::vector<ReadCatalogueRow> read;
    for (const OfflineChapter& c : book.chapters)
        read.push_back({c.title, c.address});
    if (!state_->WriteMerged(*row, MergeCatalogue(*stored, read), book, pageAddresses) ||
        !transaction.Commit())
        return state_->Fail();
    return true;
}

std::optional<int> BookStore::StoreChapter(const Text& siteName, const Text& bookName,
                                           const Text& address, const StoredChapterPage& page,
                                           long long fetchedAt) {
    if (page.body.empty())
        return 0;
    Statement store(state_->db,
                    "UPDATE chapters SET page_title = ?, body = ?, fetched_at = ?, "
                    "body_address = address, failed = 0 WHERE address = ? AND book = "
                    "(SELECT id FROM books WHERE site = ? AND name = ?)",
                    {page.pageTitle, page.body, fetchedAt, address, siteName, bookName});
    if (!store.Run()) {
        state_->Fail();
        return std::nullopt;
    }
    return sqlite3_changes(state_->db);
}

bool BookStore::MarkChapterFailed(const Text& siteName, const Text& bookName, const Text& address) {
    Statement mark(state_->db,
                   "UPDATE chapters SET failed = 1 WHERE address = ? AND book = (SELECT id FROM "
                   "books WHERE site = ? AND name = ?)",
                   {address, siteName, bookName});
    return mark.Run() || state_->Fail();
}

std::vector<BookStore::ChapterState> BookStore::ChapterStates(const Text& siteName,
                                                              const Text& bookName) const {
    std::vector<ChapterState> states;
    Statement rows(state_->db,
                   "SELECT idx, address, coalesce(body, '') <> '', body_address IS address, "
                   "listed FROM chapters WHERE book = (SELECT id FROM books WHERE site = ? AND "
                   "name = ?) ORDER BY idx",
                   {siteName, bookName});
    while (rows.Next()) {
        ChapterState state;
        state.index = static_cast<int>(rows.IntAt(0));
        state.address = rows.TextAt(1);
        state.hasText = rows.IntAt(2) != 0;
        state.current = state.hasText && rows.IntAt(3) != 0;
        state.listed = rows.IntAt(4) != 0;
        states.push_back(std::move(state));
    }
    return states;
}

std::string BookStore::FilePath() const {
    const char* path = state_->db ? sqlite3_db_filename(state_->db, "main") : nullptr;
    return path ? path : std::string();
}

bool BookStore::DeleteBook(const Text& siteName, const Text& bookName) {
    Statement remove(state_->db, "DELETE FROM books WHERE site = ? AND name = ?",
                     {siteName, bookName});
    return remove.Run() || state_->Fail();
}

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
        c.body = rows.TextAt(3);
        c.stored = !c.body.empty();
        c.failed = rows.IntAt(4) != 0;
        c.fetchedAt = c.stored ? rows.IntAt(5) : 0;
        book.chapters.push_back(std::move(c));
    }
    if (!rows.Done()) {
        state_->Fail();
        return std::nullopt;
    }
    // A file of an older version, read as it is, has no such column: every chapter is listed.
    Statement unlisted(state_->db, "SELECT idx FROM chapters WHERE book = ? AND listed = 0",
                       {head.IntAt(0)});
    while (unlisted.Next()) {
        const auto k = static_cast<std::size_t>(unlisted.IntAt(0));
        if (k < book.chapters.size())
            book.chapters[k].title += kUnlistedNote;
    }
    return book;
}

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

std::vector<StoredBookSummary> BookStore::ListBooks() const {
    std::vector<StoredBookSummary> books;
    Statement rows(state_->db,
                   "SELECT b.site, b.name, b.author, count(c.idx), count(nullif(c.body, '')), "
                   "coalesce(sum(c.failed), 0), b.id FROM books b LEFT JOIN chapters c ON "
                   "c.book = b.id GROUP BY b.id ORDER BY b.site, b.name",
                   {});
    while (rows.Next()) {
        books.push_back({rows.TextAt(0), rows.TextAt(1), rows.TextAt(2),
                         static_cast<int>(rows.IntAt(3)), static_cast<int>(rows.IntAt(4)),
                         static_cast<int>(rows.IntAt(5))});
        // Counted apart: a file of an older version has no such column.
        Statement unlisted(state_->db,
                           "SELECT count(*) FROM chapters WHERE book = ? AND listed = 0",
                           {rows.IntAt(6)});
        if (unlisted.Next())
            books.back().unlisted = static_cast<int>(unlisted.IntAt(0));
    }
    if (!rows.Done())
        state_->Fail();
    return books;
}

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

bool BookStore::HasCompleteCopy(const Text& siteName, const Text& bookName,
                                const Text& chapterListUrl) const {
    return state_->CompleteBook(siteName, bookName, chapterListUrl).has_value();
}

} // namespace veltrane
