#pragma once
// The one way the program talks to SQLite: a connection, its prepared statements and its
// transactions. Statements and names cross this edge as UTF-8; Text values are converted here.

#include "text/text.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace veltrane {

// How long a statement waits for a lock held by another connection before it fails as busy.
// The window, the command-line tools and downloads share the files, each with its own
// connection; a download commits hundreds of chapters a second.
inline constexpr int kSqliteBusyTimeoutMs = 5000;

enum class SqliteOpenMode {
    ReadOnly,
    ReadWrite,       // the file must exist
    ReadWriteCreate, // a missing file is created empty
};

enum class SqliteType { Integer, Real, Text, Blob, Null };

// The engine's texts for two failures the stores report without a failed call to show for them.
enum class SqliteFailure { CannotOpen, TooBig };
[[nodiscard]] std::string SqliteFailureText(SqliteFailure failure);

class SqliteConnection {
public:
    SqliteConnection() = default;
    ~SqliteConnection();
    SqliteConnection(SqliteConnection&& other) noexcept;
    SqliteConnection& operator=(SqliteConnection&& other) noexcept;
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Opens `path` (UTF-8), closing what was open, with kSqliteBusyTimeoutMs. On failure the
    // connection stays closed and ErrorMessage() says why.
    [[nodiscard]] bool Open(const std::string& path, SqliteOpenMode mode);
    // False when the engine could not close the file cleanly. Closing a closed connection is fine.
    [[nodiscard]] bool Close();
    [[nodiscard]] bool IsOpen() const { return db_ != nullptr; }

    // Runs one or more statements without parameters or rows.
    [[nodiscard]] bool Execute(const char* sql);
    [[nodiscard]] bool Execute(const std::string& sql) { return Execute(sql.c_str()); }

    // The engine's text for the last failure (of Open, too), UTF-8.
    [[nodiscard]] std::string ErrorMessage() const;
    // Rows changed by the last INSERT, UPDATE or DELETE.
    [[nodiscard]] int Changes() const;
    [[nodiscard]] long long LastInsertRowid() const;
    // True between BEGIN and its COMMIT or ROLLBACK.
    [[nodiscard]] bool InTransaction() const;
    // The main database's file, empty when closed.
    [[nodiscard]] std::string FilePath() const;
    // True when `column` of the table is the rowid itself (an INTEGER PRIMARY KEY or one of the
    // rowid's own names) and not an ordinary column of that name.
    [[nodiscard]] bool IsRowidColumn(const char* database, const char* table,
                                     const char* column) const;

private:
    friend class SqliteStatement;
    sqlite3* db_ = nullptr;
    std::string openError_; // why the last Open failed, when it left no connection to ask
};

// A parameter bound when a statement is made: Text goes as UTF-8 text.
using SqliteParameter = std::variant<Text, long long>;

// One prepared statement, finalized on every path out. A statement that failed (to prepare, to
// bind in its constructor, or to step) answers every later step with false.
class SqliteStatement {
public:
    SqliteStatement() = default; // prepares nothing, fails every step
    SqliteStatement(SqliteConnection& db, std::string_view sql);
    SqliteStatement(SqliteConnection& db, std::string_view sql,
                    std::initializer_list<SqliteParameter> parameters);
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Prepared and not failed since.
    [[nodiscard]] bool Ok() const { return stmt_ != nullptr && ok_; }
    // The text held no statement at all (empty, or only a comment): not an engine failure.
    [[nodiscard]] bool HoldsNoStatement() const { return stmt_ == nullptr && prepared_; }

    // Parameters are numbered from 1. False when the value could not be bound; the statement
    // itself stays usable, with that parameter NULL.
    [[nodiscard]] bool BindInteger(int index, long long value);
    [[nodiscard]] bool BindReal(int index, double value);
    [[nodiscard]] bool BindUtf8(int index, std::string_view utf8);
    [[nodiscard]] bool BindText(int index, const Text& value);
    [[nodiscard]] bool BindBlob(int index, std::string_view bytes);
    [[nodiscard]] bool BindNull(int index);

    // True while there is a row; false at the end (Done) or on failure.
    [[nodiscard]] bool Next();
    // Runs a statement to its end; true when it got there.
    bool Run();
    // Makes a prepared statement ready to run again with new values (all cleared to NULL), so a
    // statement run for each of many rows is prepared once. False when it was never prepared.
    [[nodiscard]] bool Reset();
    [[nodiscard]] bool Done() const { return done_; }

    [[nodiscard]] int ColumnCount() const;
    [[nodiscard]] SqliteType TypeAt(int column) const;
    [[nodiscard]] bool IsNull(int column) const { return TypeAt(column) == SqliteType::Null; }
    [[nodiscard]] long long IntAt(int column) const;
    [[nodiscard]] double RealAt(int column) const;
    // The value as UTF-8 text (a number as the engine renders it), valid until the next step.
    [[nodiscard]] std::string_view Utf8At(int column) const;
    [[nodiscard]] std::string_view BlobAt(int column) const;
    [[nodiscard]] Text TextAt(int column) const;

    // What the engine knows of a result column; null when it does not know (an expression).
    [[nodiscard]] const char* ColumnName(int column) const;
    [[nodiscard]] const char* ColumnOrigin(int column) const;
    [[nodiscard]] const char* ColumnDeclaredType(int column) const;
    [[nodiscard]] const char* ColumnDatabase(int column) const;
    [[nodiscard]] const char* ColumnTable(int column) const;

private:
    sqlite3_stmt* stmt_ = nullptr;
    bool prepared_ = false; // the engine accepted the text
    bool ok_ = false;
    bool done_ = false;
};

// BEGIN IMMEDIATE ... COMMIT: the write lock is taken at the start, so a transaction waits for
// another writer (up to the busy time-out) before it reads, not half-way. Rolled back when it
// leaves scope uncommitted.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteConnection& db);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    [[nodiscard]] bool Begun() const { return begun_; }
    [[nodiscard]] bool Commit();

private:
    SqliteConnection& db_;
    bool begun_ = false;
    bool committed_ = false;
};

} // namespace veltrane
