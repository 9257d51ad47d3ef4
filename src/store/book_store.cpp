/*
 * Keeps the books and their chapters in books.db through one SQLite connection held by a private
 * State, together with the path and the last error message. Open checks what the file is before
 * anything is written, and prepares the tables only when opened for writing. SaveCatalogue merges
 * a freshly read catalogue into the stored rows in one transaction, while StoreChapter and
 * MarkChapterFailed update single chapters found by their address. The readers list books, load
 * one, report its chapters' states and tell whether a complete copy exists. Every failure goes
 * through State::Fail, which records the message LastError returns.
 */
#include "store/book_store.h"

#include "store/book_store_file.h"
#include "store/book_store_merge.h"
#include "store/database_schemas.h"
#include "store/sqlite_handle.h"
#include "text/codepage.h"

namespace veltrane {

// Added to the title of each chapter LoadBook finds no longer listed in the site's catalogue.
const Text kUnlistedNote = Gb("（已不在目录中）");

namespace {

// The upsert in WriteBook conflicts on (site, name), so this finds at most one row.
constexpr char kBookRow[] = "SELECT id FROM books WHERE site = ? AND name = ?";

// Opens the file only when it is a books.db or (for writing) may become one: the check reads
// before anything is written, so a damaged or foreign file is refused as it is.
bool OpenBookStoreFile(SqliteConnection& db, const std::string& path, BookStoreAccess access,
                       std::string& error) {
    // Only a writing open may create the file.
    if (!db.Open(path, access == BookStoreAccess::ReadOnly ? SqliteOpenMode::ReadOnly
                                                           : SqliteOpenMode::ReadWriteCreate)) {
        error = db.ErrorMessage();
        return false;
    }
    // A file of ours is taken either way; an empty one only when writing, since reading it would
    // find nothing.
    const BookStoreFileCheck check = CheckBookStoreFile(db, kBookStoreSchemaVersion);
    if (check.kind == BookStoreFileKind::Ours ||
        (check.kind == BookStoreFileKind::Empty && access == BookStoreAccess::ReadWrite))
        return true;
    error = check.kind == BookStoreFileKind::Empty ? "it holds no books yet (an empty database)"
                                                   : check.problem;
    (void)db.Close();
    return false;
}

} // namespace

struct BookStore::State {
    SqliteConnection db;
    std::string path;
    std::string lastError;

    // Returns false so a caller can end with `return state_->Fail();` or `Run() || Fail()`.
    bool Fail() {
        lastError = db.IsOpen() ? db.ErrorMessage() : "books.db is not open";
        return false;
    }

    // Missing book and failed step both give nullopt here.
    std::optional<long long> BookRow(const Text& siteName, const Text& bookName) {
        SqliteStatement find(db, kBookRow, {siteName, bookName});
        if (find.Next())
            return find.IntAt(0);
        return std::nullopt;
    }

    // The book's row, made or updated from the book's own fields.
    std::optional<long long> WriteBook(const OfflineBook& book) {
        SqliteStatement upsert(db,
                               "INSERT INTO books (site, name, book_id, book_sub_id, author, "
                               "chapter_list_url, chapter_url_prefix) VALUES (?, ?, ?, ?, ?, ?, ?) "
                               "ON CONFLICT (site, name) DO UPDATE SET book_id = excluded.book_id, "
                               "book_sub_id = excluded.book_sub_id, author = excluded.author, "
                               "chapter_list_url = excluded.chapter_list_url, "
                               "chapter_url_prefix = excluded.chapter_url_prefix",
                               {book.siteName, book.bookName, book.bookId, book.bookSubId,
                                book.author, book.chapterListUrl, book.chapterUrlPrefix});
        if (!upsert.Run())
            return std::nullopt;
        // The id is looked up again because an upsert that updated an existing row keeps that
        // row's id, which chapters point at.
        return BookRow(book.siteName, book.bookName);
    }

    // The book's stored catalogue rows, in order, without their copies.
    std::optional<std::vector<StoredCatalogueRow>> CatalogueRows(long long book) {
        std::vector<StoredCatalogueRow> rows;
        SqliteStatement select(db,
                               "SELECT idx, title, address, coalesce(body, '') <> '' FROM chapters "
                               "WHERE book = ? ORDER BY idx",
                               {book});
        // The fourth column is whether a non-empty copy of the chapter is stored.
        while (select.Next())
            rows.push_back({static_cast<int>(select.IntAt(0)), select.TextAt(1), select.TextAt(2),
                            select.IntAt(3) != 0});
        // A step that stopped on an error, not at the end, fails the whole read instead of
        // yielding a short list.
        if (!select.Done())
            return std::nullopt;
        return rows;
    }

    // Rewrites the book's rows as `merged` orders them: every stored row is first moved out of
    // the way (to a negative index), then each merged row is put in place, and the stored rows
    // left over go.
    bool WriteMerged(long long book, const std::vector<MergedCatalogueRow>& merged,
                     const OfflineBook& read, const std::vector<Text>& pageAddresses) {
        // Index i moves to -1 - i (0 to -1, 5 to -6), so no moved row shares an index with one
        // placed at 0 or above, and -1 - storedIndex finds it again.
        if (!SqliteStatement(db, "UPDATE chapters SET idx = -1 - idx WHERE book = ?", {book}).Run())
            return false;
        for (std::size_t k = 0; k < merged.size(); ++k) {
            const auto at = static_cast<long long>(k);
            const MergedCatalogueRow& m = merged[k];
            // A stored chapter the new catalogue no longer holds keeps its copy at position k,
            // marked unlisted.
            if (m.readRow == -1) {
                if (!SqliteStatement(
                         db, "UPDATE chapters SET idx = ?, listed = 0 WHERE book = ? AND idx = ?",
                         {at, book, -1LL - m.storedIndex})
                         .Run())
                    return false;
                continue;
            }
            const auto r = static_cast<std::size_t>(m.readRow);
            const OfflineChapter& c = read.chapters[r];
            // A read row past the end of pageAddresses gets an empty page address.
            const Text page = r < pageAddresses.size() ? pageAddresses[r] : Text();
            // A chapter new to the store is inserted without a copy; a matched one takes the read
            // title and address, keeping its failed mark only when the address is unchanged, since
            // a new address has not been tried yet.
            const bool ran =
                m.storedIndex == -1
                    ? SqliteStatement(
                          db,
                          "INSERT INTO chapters (book, idx, title, page_address, address) "
                          "VALUES (?, ?, ?, ?, ?)",
                          {book, at, c.title, page, c.address})
                          .Run()
                    : SqliteStatement(
                          db,
                          "UPDATE chapters SET idx = ?, title = ?, page_address = ?, "
                          "failed = CASE WHEN address = ? THEN failed ELSE 0 END, "
                          "address = ?, listed = 1 WHERE book = ? AND idx = ?",
                          {at, c.title, page, c.address, c.address, book, -1LL - m.storedIndex})
                          .Run();
            if (!ran)
                return false;
        }
        // Stored rows the merge did not place are still negative and are dropped here.
        return SqliteStatement(db, "DELETE FROM chapters WHERE book = ? AND idx < 0", {book}).Run();
    }

    std::optional<long long> CompleteBook(const Text& siteName, const Text& bookName,
                                          const Text& chapterListUrl) {
        // A book counts as complete only under the same catalogue address, with at least one
        // chapter and a non-empty copy of every chapter.
        SqliteStatement find(
            db,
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
    SqliteConnection& db = state_->db;
    (void)db.Close();
    state_->path = path;
    state_->lastError.clear();
    if (!OpenBookStoreFile(db, path, access, state_->lastError))
        return false;
    // Tables are prepared only for writing; a read-only open reads the file as it is.
    if (access == BookStoreAccess::ReadWrite && !PrepareBookStoreTables(db)) {
        state_->lastError = db.ErrorMessage();
        (void)db.Close();
        return false;
    }
    return true;
}

const std::string& BookStore::Path() const {
    return state_->path;
}

bool BookStore::IsOpen() const {
    return state_->db.IsOpen();
}

std::string BookStore::LastError() const {
    return state_->lastError;
}

bool BookStore::SaveCatalogue(const OfflineBook& book, const std::vector<Text>& pageAddresses) {
    SqliteTransaction transaction(state_->db);
    if (!transaction.Begun())
        return state_->Fail();
    const std::optional<long long> row = state_->WriteBook(book);
    if (!row)
        return state_->Fail();
    const std::optional<std::vector<StoredCatalogueRow>> stored = state_->CatalogueRows(*row);
    if (!stored)
        return state_->Fail();
    // Read rows follow book.chapters in order, the order the merge's readRow refers to.
    std::vector<ReadCatalogueRow> read;
    for (const OfflineChapter& c : book.chapters)
        read.push_back({c.title, c.address});
    // The merge works on the stored rows read inside the same transaction, so nothing can change
    // between reading and rewriting them.
    if (!state_->WriteMerged(*row, MergeCatalogue(*stored, read), book, pageAddresses) ||
        !transaction.Commit())
        return state_->Fail();
    return true;
}

std::optional<int> BookStore::StoreChapter(const Text& siteName, const Text& bookName,
                                           const Text& address, const StoredChapterPage& page,
                                           long long fetchedAt) {
    // An empty page stores nothing and reports 0, as for an address no chapter has.
    if (page.body.empty())
        return 0;
    // body_address records which address the copy came from, so a later catalogue change of
    // address shows in ChapterStates as a copy that is not current.
    SqliteStatement store(state_->db,
                          "UPDATE chapters SET page_title = ?, body = ?, fetched_at = ?, "
                          "body_address = address, failed = 0 WHERE address = ? AND book = "
                          "(SELECT id FROM books WHERE site = ? AND name = ?)",
                          {page.pageTitle, page.body, fetchedAt, address, siteName, bookName});
    if (!store.Run()) {
        state_->Fail();
        return std::nullopt;
    }
    // The rows updated: 0 when the book has no chapter at that address, more than 1 when several
    // chapters share it.
    return state_->db.Changes();
}

bool BookStore::MarkChapterFailed(const Text& siteName, const Text& bookName, const Text& address) {
    SqliteStatement mark(
        state_->db,
        "UPDATE chapters SET failed = 1 WHERE address = ? AND book = (SELECT id FROM "
        "books WHERE site = ? AND name = ?)",
        {address, siteName, bookName});
    return mark.Run() || state_->Fail();
}

// typeof() is answered from the row's header: the copies, megabytes of them, stay on disk.
BookStore::StoredChapters BookStore::ChaptersWithCopies(const Text& siteName,
                                                        const Text& bookName) const {
    StoredChapters chapters;
    SqliteStatement rows(state_->db,
                         "SELECT idx, typeof(body) = 'text' FROM chapters WHERE book = (SELECT id "
                         "FROM books WHERE site = ? AND name = ?) ORDER BY idx",
                         {siteName, bookName});
    // Every row is counted; only those whose body is stored as text go into withCopy.
    while (rows.Next()) {
        ++chapters.rows;
        if (rows.IntAt(1) != 0)
            chapters.withCopy.push_back(static_cast<int>(rows.IntAt(0)));
    }
    return chapters;
}

std::vector<BookStore::ChapterState> BookStore::ChapterStates(const Text& siteName,
                                                              const Text& bookName) const {
    std::vector<ChapterState> states;
    SqliteStatement rows(
        state_->db,
        "SELECT idx, address, coalesce(body, '') <> '', body_address IS address, "
        "listed FROM chapters WHERE book = (SELECT id FROM books WHERE site = ? AND "
        "name = ?) ORDER BY idx",
        {siteName, bookName});
    while (rows.Next()) {
        ChapterState state;
        state.index = static_cast<int>(rows.IntAt(0));
        state.address = rows.TextAt(1);
        state.hasText = rows.IntAt(2) != 0;
        // IS compares NULL as equal; a chapter is current only when it has a copy taken from its
        // present address.
        state.current = state.hasText && rows.IntAt(3) != 0;
        state.listed = rows.IntAt(4) != 0;
        states.push_back(std::move(state));
    }
    return states;
}

std::string BookStore::FilePath() const {
    return state_->db.FilePath();
}

bool BookStore::DeleteBook(const Text& siteName, const Text& bookName) {
    SqliteStatement remove(state_->db, "DELETE FROM books WHERE site = ? AND name = ?",
                           {siteName, bookName});
    // A deletion of a book not stored still succeeds.
    return remove.Run() || state_->Fail();
}

std::optional<OfflineBook> BookStore::LoadBook(const Text& siteName, const Text& bookName) const {
    SqliteStatement head(
        state_->db,
        "SELECT id, book_id, book_sub_id, author, chapter_list_url, chapter_url_prefix "
        "FROM books WHERE site = ? AND name = ?",
        {siteName, bookName});
    // No row and a finished statement means the book is not stored, with no error recorded; a
    // failed step records one.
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
    SqliteStatement rows(state_->db,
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
        // The fetch time is kept only for a chapter with a stored copy; otherwise it is 0.
        c.fetchedAt = c.stored ? rows.IntAt(5) : 0;
        book.chapters.push_back(std::move(c));
    }
    if (!rows.Done()) {
        state_->Fail();
        return std::nullopt;
    }
    // A file of an older version, read as it is, has no such column: every chapter is listed.
    SqliteStatement unlisted(state_->db, "SELECT idx FROM chapters WHERE book = ? AND listed = 0",
                             {head.IntAt(0)});
    while (unlisted.Next()) {
        // idx is used as the position in book.chapters, which holds while indices run from 0 with
        // no gap as WriteMerged writes them; any other index is skipped.
        const auto k = static_cast<std::size_t>(unlisted.IntAt(0));
        if (k < book.chapters.size())
            book.chapters[k].title += kUnlistedNote;
    }
    return book;
}

// In idx order, so the addresses line up with the chapters LoadBook returns.
std::vector<Text> BookStore::PageAddresses(const Text& siteName, const Text& bookName) const {
    std::vector<Text> pages;
    SqliteStatement rows(
        state_->db,
        "SELECT page_address FROM chapters WHERE book = (SELECT id FROM books WHERE "
        "site = ? AND name = ?) ORDER BY idx",
        {siteName, bookName});
    while (rows.Next())
        pages.push_back(rows.TextAt(0));
    return pages;
}

std::vector<StoredBookSummary> BookStore::ListBooks() const {
    std::vector<StoredBookSummary> books;
    // LEFT JOIN keeps books with no chapters: their count is 0 and coalesce turns their empty
    // failure sum into 0; nullif counts only non-empty copies.
    SqliteStatement rows(
        state_->db,
        "SELECT b.site, b.name, b.author, count(c.idx), count(nullif(c.body, '')), "
        "coalesce(sum(c.failed), 0), b.id FROM books b LEFT JOIN chapters c ON "
        "c.book = b.id GROUP BY b.id ORDER BY b.site, b.name",
        {});
    while (rows.Next()) {
        books.push_back({rows.TextAt(0), rows.TextAt(1), rows.TextAt(2),
                         static_cast<int>(rows.IntAt(3)), static_cast<int>(rows.IntAt(4)),
                         static_cast<int>(rows.IntAt(5))});
        // Counted apart: a file of an older version has no such column.
        SqliteStatement unlisted(state_->db,
                                 "SELECT count(*) FROM chapters WHERE book = ? AND listed = 0",
                                 {rows.IntAt(6)});
        // When the count cannot be read, unlisted keeps the summary's default.
        if (unlisted.Next())
            books.back().unlisted = static_cast<int>(unlisted.IntAt(0));
    }
    // A failed step keeps the books read so far and records the error.
    if (!rows.Done())
        state_->Fail();
    return books;
}

std::optional<StoredChapterPage> BookStore::CompleteCopyChapter(const Text& siteName,
                                                                const Text& bookName,
                                                                const Text& chapterListUrl,
                                                                int index) const {
    // Only a complete book under the same catalogue address is read from; `index` is the chapter's
    // idx.
    const std::optional<long long> book = state_->CompleteBook(siteName, bookName, chapterListUrl);
    if (!book)
        return std::nullopt;
    SqliteStatement row(state_->db,
                        "SELECT page_title, body FROM chapters WHERE book = ? AND idx = ?",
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
