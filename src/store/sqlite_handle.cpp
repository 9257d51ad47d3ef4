/*
 * Wraps the SQLite C API in the connection, statement and transaction types declared in the
 * header. A connection owns the sqlite3 handle, and statements are prepared on it through
 * friendship. Text is converted to UTF-8 when bound and back to the code page when read. A
 * statement keeps three flags (prepared, ok, done), so any failed prepare, bind or step makes
 * every later step false until Reset. Transactions issue BEGIN IMMEDIATE on the connection and
 * roll back in their destructor unless committed.
 */
#include "store/sqlite_handle.h"

#include "text/codepage.h"

#include <sqlite3.h>

#include <utility>

namespace veltrane {
namespace {

// ReadWriteCreate, and any value outside the enum, falls through to read-write plus create.
int OpenFlags(SqliteOpenMode mode) {
    switch (mode) {
    case SqliteOpenMode::ReadOnly:
        return SQLITE_OPEN_READONLY;
    case SqliteOpenMode::ReadWrite:
        return SQLITE_OPEN_READWRITE;
    case SqliteOpenMode::ReadWriteCreate:
        break;
    }
    return SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
}

const char* OrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

} // namespace

// Only TooBig maps to SQLITE_TOOBIG; every other value gets SQLITE_CANTOPEN's text.
std::string SqliteFailureText(SqliteFailure failure) {
    return sqlite3_errstr(failure == SqliteFailure::TooBig ? SQLITE_TOOBIG : SQLITE_CANTOPEN);
}

SqliteConnection::~SqliteConnection() {
    // Closing rolls back a transaction still open; statements still alive keep the file open
    // until they are finalized.
    sqlite3_close_v2(db_);
}

SqliteConnection::SqliteConnection(SqliteConnection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), openError_(std::move(other.openError_)) {}

// Swapping hands this object's old handle to `other`, whose destructor then closes it.
SqliteConnection& SqliteConnection::operator=(SqliteConnection&& other) noexcept {
    std::swap(db_, other.db_);
    std::swap(openError_, other.openError_);
    return *this;
}

bool SqliteConnection::Open(const std::string& path, SqliteOpenMode mode) {
    (void)Close();
    openError_.clear();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, OpenFlags(mode), nullptr);
    if (rc != SQLITE_OK) {
        // sqlite3_open_v2 can hand back a handle even on failure. Its message is more specific
        // than the code's text, and the handle must still be closed so that db_ stays null.
        openError_ = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        return false;
    }
    db_ = db;
    // Set again on every successful open, because the time-out belongs to the handle.
    sqlite3_busy_timeout(db_, kSqliteBusyTimeoutMs);
    return true;
}

// sqlite3_close fails while statements are unfinalized, and close_v2 then defers closing. db_ is
// null either way, so IsOpen is false after any Close. Closing a null handle returns SQLITE_OK.
bool SqliteConnection::Close() {
    const bool closed = sqlite3_close(db_) == SQLITE_OK;
    if (closed)
        db_ = nullptr;
    else
        sqlite3_close_v2(std::exchange(db_, nullptr)); // closes once its statements are gone
    return closed;
}

// The engine's message is not captured here; ErrorMessage reads it from the handle afterwards.
bool SqliteConnection::Execute(const char* sql) {
    return db_ != nullptr && sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// With no handle, the reason saved by the last failed Open is used, or else the generic
// cannot-open text.
std::string SqliteConnection::ErrorMessage() const {
    if (db_ == nullptr)
        return openError_.empty() ? SqliteFailureText(SqliteFailure::CannotOpen) : openError_;
    return sqlite3_errmsg(db_);
}

int SqliteConnection::Changes() const {
    return db_ != nullptr ? sqlite3_changes(db_) : 0;
}

long long SqliteConnection::LastInsertRowid() const {
    return db_ != nullptr ? sqlite3_last_insert_rowid(db_) : 0;
}

// Autocommit off means a BEGIN has not yet been ended by COMMIT or ROLLBACK.
bool SqliteConnection::InTransaction() const {
    return db_ != nullptr && sqlite3_get_autocommit(db_) == 0;
}

std::string SqliteConnection::FilePath() const {
    return db_ != nullptr ? OrEmpty(sqlite3_db_filename(db_, "main")) : std::string();
}

// The declared type must be exactly INTEGER, ignoring case. For example, "id INTEGER PRIMARY KEY"
// gives true, but "id INT PRIMARY KEY" gives false because the type reads "INT".
bool SqliteConnection::IsRowidColumn(const char* database, const char* table,
                                     const char* column) const {
    const char* type = nullptr;
    int primaryKey = 0;
    if (sqlite3_table_column_metadata(db_, database, table, column, &type, nullptr, nullptr,
                                      &primaryKey, nullptr) != SQLITE_OK)
        return false;
    return primaryKey != 0 && type != nullptr && sqlite3_stricmp(type, "INTEGER") == 0;
}

// On a closed connection nothing is prepared and ok_ stays false. prepared_ true with stmt_ null
// means the text held no statement.
SqliteStatement::SqliteStatement(SqliteConnection& db, std::string_view sql) {
    if (db.db_ == nullptr)
        return;
    prepared_ = sqlite3_prepare_v2(db.db_, sql.data(), static_cast<int>(sql.size()), &stmt_,
                                   nullptr) == SQLITE_OK;
    ok_ = prepared_ && stmt_ != nullptr;
}

// Parameters bind in list order from ?1. For example, {name, 5LL} binds ?1 as UTF-8 text and ?2 as
// an integer. The first failed bind stops the loop and leaves ok_ false.
SqliteStatement::SqliteStatement(SqliteConnection& db, std::string_view sql,
                                 std::initializer_list<SqliteParameter> parameters)
    : SqliteStatement(db, sql) {
    int index = 1;
    for (const SqliteParameter& parameter : parameters) {
        if (!ok_)
            break;
        if (const Text* text = std::get_if<Text>(&parameter))
            ok_ = BindText(index, *text);
        else
            ok_ = BindInteger(index, std::get<long long>(parameter));
        ++index;
    }
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(stmt_);
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)), prepared_(other.prepared_), ok_(other.ok_),
      done_(other.done_) {}

// The old statement moves into `other` and is finalized with it; the flags are copied over.
SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    std::swap(stmt_, other.stmt_);
    prepared_ = other.prepared_;
    ok_ = other.ok_;
    done_ = other.done_;
    return *this;
}

bool SqliteStatement::BindInteger(int index, long long value) {
    return stmt_ != nullptr && sqlite3_bind_int64(stmt_, index, value) == SQLITE_OK;
}

bool SqliteStatement::BindReal(int index, double value) {
    return stmt_ != nullptr && sqlite3_bind_double(stmt_, index, value) == SQLITE_OK;
}

// SQLITE_TRANSIENT makes the engine copy the bytes. BindText relies on this, because its converted
// UTF-8 is a temporary that is gone before the step.
bool SqliteStatement::BindUtf8(int index, std::string_view utf8) {
    return stmt_ != nullptr &&
           sqlite3_bind_text(stmt_, index, utf8.data(), static_cast<int>(utf8.size()),
                             SQLITE_TRANSIENT) == SQLITE_OK;
}

bool SqliteStatement::BindText(int index, const Text& value) {
    return BindUtf8(index, Gb18030ToUtf8(value));
}

bool SqliteStatement::BindBlob(int index, std::string_view bytes) {
    return stmt_ != nullptr &&
           sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()),
                             SQLITE_TRANSIENT) == SQLITE_OK;
}

bool SqliteStatement::BindNull(int index) {
    return stmt_ != nullptr && sqlite3_bind_null(stmt_, index) == SQLITE_OK;
}

// Only SQLITE_DONE sets done_; an error or busy result leaves both flags false. After the end, ok_
// is false, so later calls return false without stepping again.
bool SqliteStatement::Next() {
    if (!Ok())
        return false;
    const int rc = sqlite3_step(stmt_);
    done_ = rc == SQLITE_DONE;
    ok_ = rc == SQLITE_ROW;
    return ok_;
}

// Takes exactly one step, and is true only when that step reaches SQLITE_DONE.
bool SqliteStatement::Run() {
    (void)Next();
    return done_;
}

// Makes ok_ true again even after a failed bind or step. All parameters become NULL until they are
// bound again.
bool SqliteStatement::Reset() {
    if (stmt_ == nullptr)
        return false;
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    done_ = false;
    ok_ = true;
    return true;
}

int SqliteStatement::ColumnCount() const {
    return sqlite3_column_count(stmt_);
}

SqliteType SqliteStatement::TypeAt(int column) const {
    switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER:
        return SqliteType::Integer;
    case SQLITE_FLOAT:
        return SqliteType::Real;
    case SQLITE_TEXT:
        return SqliteType::Text;
    case SQLITE_BLOB:
        return SqliteType::Blob;
    default:
        return SqliteType::Null;
    }
}

long long SqliteStatement::IntAt(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

double SqliteStatement::RealAt(int column) const {
    return sqlite3_column_double(stmt_, column);
}

std::string_view SqliteStatement::Utf8At(int column) const {
    // The pointer first: asking for it may convert the value, which changes its length.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    if (text == nullptr)
        return {};
    return {text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))};
}

// A zero-length blob comes back as a null pointer, which gives an empty view just like NULL.
std::string_view SqliteStatement::BlobAt(int column) const {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
    if (bytes == nullptr)
        return {};
    return {bytes, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))};
}

// A NULL column yields an empty Text, via the empty view from Utf8At.
Text SqliteStatement::TextAt(int column) const {
    return Utf8ToGb18030(Utf8At(column));
}

const char* SqliteStatement::ColumnName(int column) const {
    return sqlite3_column_name(stmt_, column);
}

const char* SqliteStatement::ColumnOrigin(int column) const {
    return sqlite3_column_origin_name(stmt_, column);
}

const char* SqliteStatement::ColumnDeclaredType(int column) const {
    return sqlite3_column_decltype(stmt_, column);
}

const char* SqliteStatement::ColumnDatabase(int column) const {
    return sqlite3_column_database_name(stmt_, column);
}

const char* SqliteStatement::ColumnTable(int column) const {
    return sqlite3_column_table_name(stmt_, column);
}

// begun_ is false when the connection is closed, a transaction is already open, or the lock is not
// won within the busy time-out; Commit then fails.
SqliteTransaction::SqliteTransaction(SqliteConnection& db) : db_(db) {
    begun_ = db_.Execute("BEGIN IMMEDIATE");
}

// The check skips ROLLBACK when the engine has already ended the transaction on its own.
SqliteTransaction::~SqliteTransaction() {
    if (begun_ && !committed_ && db_.InTransaction())
        (void)db_.Execute("ROLLBACK");
}

// A failed COMMIT, such as a busy one, leaves committed_ false, so the destructor rolls back.
bool SqliteTransaction::Commit() {
    committed_ = begun_ && db_.Execute("COMMIT");
    return committed_;
}

} // namespace veltrane
