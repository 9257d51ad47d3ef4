#include "store/record_set_store.h"

#include "web/codepage.h"

#include <sqlite3.h>

#include <cctype>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

namespace veltrane {
namespace {

// A snapshot larger than this is refused rather than loaded: the program's tables are small,
// and a runaway statement must not exhaust memory.
constexpr size_t kMaxSnapshotBytes = 256u * 1024 * 1024;
constexpr int kBusyTimeoutMs = 3000;

struct Value {
    int type = SQLITE_NULL;
    long long integer = 0;
    std::string bytes; // UTF-8 for text, raw for blobs, SQLite's rendering for reals
    double real = 0;
};

struct Column {
    Text name;          // result column name, as Text
    std::string origin; // source column (UTF-8), empty for an expression
    bool integer = false;
};

struct Row {
    bool stored = true; // false for a record added and not yet stored
    long long rowid = 0;
    std::vector<Value> values;
    std::vector<Value> before; // the values as loaded, kept while a change is pending
    std::vector<bool> written;
    bool changed = false;
};

std::string QuoteIdentifier(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

bool IsIntegerDeclaredType(const char* declared) {
    if (declared == nullptr)
        return false;
    std::string upper;
    for (const char* p = declared; *p; ++p)
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return upper.find("INT") != std::string::npos; // SQLite's own rule for integer affinity
}

Value ColumnValue(sqlite3_stmt* stmt, int i) {
    Value v;
    v.type = sqlite3_column_type(stmt, i);
    switch (v.type) {
    case SQLITE_INTEGER:
        v.integer = sqlite3_column_int64(stmt, i);
        break;
    case SQLITE_FLOAT:
        v.real = sqlite3_column_double(stmt, i);
        [[fallthrough]];
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        const auto* p = static_cast<const char*>(
            v.type == SQLITE_BLOB ? sqlite3_column_blob(stmt, i)
                                  : static_cast<const void*>(sqlite3_column_text(stmt, i)));
        if (p != nullptr)
            v.bytes.assign(p, static_cast<size_t>(sqlite3_column_bytes(stmt, i)));
        break;
    }
    default:
        break;
    }
    return v;
}

void BindValue(sqlite3_stmt* stmt, int index, const Value& v) {
    switch (v.type) {
    case SQLITE_INTEGER:
        sqlite3_bind_int64(stmt, index, v.integer);
        break;
    case SQLITE_FLOAT:
        sqlite3_bind_double(stmt, index, v.real);
        break;
    case SQLITE_TEXT:
        sqlite3_bind_text(stmt, index, v.bytes.data(), static_cast<int>(v.bytes.size()),
                          SQLITE_TRANSIENT);
        break;
    case SQLITE_BLOB:
        sqlite3_bind_blob(stmt, index, v.bytes.data(), static_cast<int>(v.bytes.size()),
                          SQLITE_TRANSIENT);
        break;
    default:
        sqlite3_bind_null(stmt, index);
        break;
    }
}

Value TextValue(const Text& t) {
    Value v;
    v.type = SQLITE_TEXT;
    v.bytes = Gb18030ToUtf8(t);
    return v;
}

// Owns a prepared statement.
class Statement {
public:
    Statement() = default;
    Statement(sqlite3* db, const std::string& sql) {
        rc_ = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr);
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(Statement&& other) noexcept
        : stmt_(std::exchange(other.stmt_, nullptr)), rc_(other.rc_) {}
    Statement& operator=(Statement&& other) noexcept {
        std::swap(stmt_, other.stmt_);
        rc_ = other.rc_;
        return *this;
    }
    bool Ok() const { return rc_ == SQLITE_OK && stmt_ != nullptr; }
    sqlite3_stmt* get() const { return stmt_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
    int rc_ = SQLITE_ERROR;
};

bool Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Runs one prepared change in its own transaction. `rowsExpected` > 0 makes a change of a
// different number of rows a failure (a row another connection deleted cannot be updated).
bool RunInTransaction(sqlite3* db, Statement& stmt, int rowsExpected) {
    if (!stmt.Ok() || !Exec(db, "BEGIN IMMEDIATE"))
        return false;
    bool ok = sqlite3_step(stmt.get()) == SQLITE_DONE;
    if (ok && rowsExpected > 0)
        ok = sqlite3_changes(db) == rowsExpected;
    if (ok)
        ok = Exec(db, "COMMIT");
    if (!ok && !sqlite3_get_autocommit(db))
        Exec(db, "ROLLBACK");
    return ok;
}

// The statement with a rowid column put first, when it starts with SELECT.
std::string WithRowid(const std::string& sql, std::string_view alias) {
    size_t start = sql.find_first_not_of(" \t\r\n");
    if (start == std::string::npos || sql.size() < start + 7)
        return {};
    for (size_t k = 0; k < 6; ++k) {
        if (std::tolower(static_cast<unsigned char>(sql[start + k])) != "select"[k])
            return {};
    }
    if (!std::isspace(static_cast<unsigned char>(sql[start + 6])))
        return {};
    return sql.substr(0, start + 6) + " " + std::string(alias) + "," + sql.substr(start + 6);
}

// True when the table's column `alias` is the rowid itself and not an ordinary column that
// happens to carry that name.
bool IsRowidOf(sqlite3* db, const char* database, const char* table, const char* alias) {
    const char* type = nullptr;
    int primaryKey = 0;
    if (sqlite3_table_column_metadata(db, database, table, alias, &type, nullptr, nullptr,
                                      &primaryKey, nullptr) != SQLITE_OK)
        return false;
    return primaryKey != 0 && type != nullptr && sqlite3_stricmp(type, "INTEGER") == 0;
}

} // namespace

struct RecordSetStore::State {
    ErrorReporter reportError;
    sqlite3* db = nullptr;
    std::string connectError; // UTF-8, why the last Connect failed

    bool open = false;
    std::vector<Column> columns;
    std::vector<Row> rows;
    size_t current = 0;
    bool currentDeleted = false; // the current record was deleted; MoveNext lands on its successor
    std::string table;           // quoted "database"."table" that changes go to; empty: none
    bool addressable = false;    // rows carry their rowid
    Text tableOpenedByName;      // set only after an open by table name

    ~State() { Disconnect(); }

    void Disconnect() {
        Close();
        sqlite3_close_v2(db);
        db = nullptr;
    }

    void Close() {
        open = false;
        columns.clear();
        rows.clear();
        current = 0;
        currentDeleted = false;
        table.clear();
        addressable = false;
        tableOpenedByName.clear();
    }

    void Report(const std::string& utf8Error) const {
        if (reportError)
            reportError(Utf8ToGb18030(utf8Error));
    }

    Row* CurrentRow() {
        if (!open || currentDeleted || current >= rows.size())
            return nullptr;
        return &rows[current];
    }
    const Row* CurrentRow() const { return const_cast<State*>(this)->CurrentRow(); }

    const Value* CurrentValue(int position) const {
        const Row* row = CurrentRow();
        if (row == nullptr || position < 0 || static_cast<size_t>(position) >= row->values.size())
            return nullptr;
        return &row->values[static_cast<size_t>(position)];
    }

    // Pending changes never reach the file without Update: leaving a record drops them.
    void DropPendingChange() {
        Row* row = CurrentRow();
        if (row == nullptr)
            return;
        if (!row->stored) {
            rows.erase(rows.begin() + static_cast<long>(current));
            currentDeleted = true;
        } else if (row->changed) {
            row->values = std::move(row->before);
            row->before.clear();
            row->written.assign(row->values.size(), false);
            row->changed = false;
        }
    }

    Row* BeginWrite(int position) {
        Row* row = CurrentRow();
        if (row == nullptr || position < 0 || static_cast<size_t>(position) >= columns.size())
            return nullptr;
        if (row->stored && !row->changed) {
            row->before = row->values;
            row->changed = true;
        }
        row->written[static_cast<size_t>(position)] = true;
        return row;
    }

    // `byNameTable` is the quoted table name when the statement reads a whole table by name.
    void OpenQuery(const std::string& sql, const std::vector<Text>& values,
                   const std::string& byNameTable = {}) {
        Close();
        if (db == nullptr) {
            Report(connectError.empty() ? sqlite3_errstr(SQLITE_CANTOPEN) : connectError);
            return;
        }
        Statement plain(db, sql);
        if (!plain.Ok()) {
            // An empty or comment-only statement compiles to nothing and leaves no error text.
            Report(sqlite3_errcode(db) == SQLITE_OK ? "no statement to run" : sqlite3_errmsg(db));
            return;
        }
        Statement withRowid = PrepareWithRowid(sql, sqlite3_column_count(plain.get()));
        const bool hasRowid = withRowid.Ok();
        Statement& stmt = hasRowid ? withRowid : plain;
        for (size_t i = 0; i < values.size(); ++i)
            BindValue(stmt.get(), static_cast<int>(i) + 1, TextValue(values[i]));

        const int first = hasRowid ? 1 : 0;
        std::vector<Row> loaded;
        if (!LoadRows(stmt.get(), first, loaded))
            return;
        if (sqlite3_column_count(stmt.get()) == 0)
            return; // a statement that yields no columns ran, and leaves no record set
        open = true;
        columns = ResultColumns(stmt.get(), first);
        rows = std::move(loaded);
        addressable = hasRowid;
        if (hasRowid) {
            table = QuoteIdentifier(sqlite3_column_database_name(stmt.get(), 0)) + "." +
                    QuoteIdentifier(sqlite3_column_table_name(stmt.get(), 0));
        } else if (!byNameTable.empty()) {
            table = byNameTable; // a table without rowid still takes new records
        }
    }

    // The result's columns from position `first` on (a leading rowid column is not one of them).
    static std::vector<Column> ResultColumns(sqlite3_stmt* stmt, int first) {
        std::vector<Column> cols;
        for (int i = first; i < sqlite3_column_count(stmt); ++i) {
            const char* name = sqlite3_column_name(stmt, i);
            const char* origin = sqlite3_column_origin_name(stmt, i);
            cols.push_back({Utf8ToGb18030(name ? name : ""), origin ? origin : "",
                            IsIntegerDeclaredType(sqlite3_column_decltype(stmt, i))});
        }
        return cols;
    }

    // Steps the statement to its end, keeping every row (with its rowid when `first` is 1).
    // A failure, or a snapshot beyond the bound, is reported and gives false.
    bool LoadRows(sqlite3_stmt* stmt, int first, std::vector<Row>& loaded) const {
        const int count = sqlite3_column_count(stmt);
        size_t bytes = 0;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            Row row;
            if (first == 1)
                row.rowid = sqlite3_column_int64(stmt, 0);
            for (int i = first; i < count; ++i) {
                row.values.push_back(ColumnValue(stmt, i));
                bytes += row.values.back().bytes.size() + sizeof(Value);
            }
            row.written.assign(row.values.size(), false);
            loaded.push_back(std::move(row));
            if (bytes > kMaxSnapshotBytes) {
                Report(sqlite3_errstr(SQLITE_TOOBIG));
                return false;
            }
        }
        if (rc != SQLITE_DONE) {
            Report(sqlite3_errmsg(db));
            return false;
        }
        return true;
    }

    // The same statement with the source table's rowid as its first column, when every column
    // of the result comes from one table that has a rowid; otherwise an unprepared statement.
    Statement PrepareWithRowid(const std::string& sql, int plainColumns) const {
        for (std::string_view alias : {"rowid", "_rowid_", "oid"}) {
            std::string rewritten = WithRowid(sql, alias);
            if (rewritten.empty())
                return {};
            Statement stmt(db, rewritten);
            if (!stmt.Ok() || sqlite3_column_count(stmt.get()) != plainColumns + 1)
                continue;
            const char* database = sqlite3_column_database_name(stmt.get(), 0);
            const char* table = sqlite3_column_table_name(stmt.get(), 0);
            if (database == nullptr || table == nullptr)
                continue;
            bool oneTable = true;
            for (int i = 1; i <= plainColumns && oneTable; ++i) {
                const char* d = sqlite3_column_database_name(stmt.get(), i);
                const char* t = sqlite3_column_table_name(stmt.get(), i);
                oneTable = d != nullptr && t != nullptr && std::string_view(d) == database &&
                           std::string_view(t) == table;
            }
            if (!oneTable)
                return {};
            if (IsRowidOf(db, database, table, std::string(alias).c_str()))
                return stmt;
        }
        return {};
    }

    // Re-reads a stored row so the snapshot holds what the file now holds (defaults, affinity).
    void Reload(Row& row) {
        if (!addressable)
            return;
        std::string sql = "SELECT ";
        for (size_t i = 0; i < columns.size(); ++i)
            sql.append(i ? "," : "").append(QuoteIdentifier(columns[i].origin));
        sql += " FROM " + table + " WHERE rowid=?";
        Statement stmt(db, sql);
        if (!stmt.Ok())
            return;
        sqlite3_bind_int64(stmt.get(), 1, row.rowid);
        if (sqlite3_step(stmt.get()) != SQLITE_ROW)
            return;
        for (size_t i = 0; i < columns.size(); ++i)
            row.values[i] = ColumnValue(stmt.get(), static_cast<int>(i));
    }

    bool Insert(Row& row) {
        if (table.empty())
            return false;
        std::string names, marks;
        std::vector<const Value*> bound;
        for (size_t i = 0; i < columns.size(); ++i) {
            if (!row.written[i])
                continue;
            if (columns[i].origin.empty())
                return false;
            names.append(bound.empty() ? "" : ",").append(QuoteIdentifier(columns[i].origin));
            marks += bound.empty() ? "?" : ",?";
            bound.push_back(&row.values[i]);
        }
        std::string sql =
            "INSERT INTO " + table +
            (bound.empty() ? " DEFAULT VALUES" : " (" + names + ") VALUES (" + marks + ")");
        Statement stmt(db, sql);
        for (size_t i = 0; stmt.Ok() && i < bound.size(); ++i)
            BindValue(stmt.get(), static_cast<int>(i) + 1, *bound[i]);
        if (!RunInTransaction(db, stmt, 1))
            return false;
        row.rowid = sqlite3_last_insert_rowid(db);
        return true;
    }

    bool StoreChange(Row& row) {
        if (!addressable)
            return false;
        std::string sql = "UPDATE " + table + " SET ";
        std::vector<const Value*> bound;
        for (size_t i = 0; i < columns.size(); ++i) {
            if (!row.written[i])
                continue;
            sql.append(bound.empty() ? "" : ",").append(QuoteIdentifier(columns[i].origin)) += "=?";
            bound.push_back(&row.values[i]);
        }
        if (bound.empty())
            return true;
        sql += " WHERE rowid=?";
        Statement stmt(db, sql);
        for (size_t i = 0; stmt.Ok() && i < bound.size(); ++i)
            BindValue(stmt.get(), static_cast<int>(i) + 1, *bound[i]);
        if (stmt.Ok())
            sqlite3_bind_int64(stmt.get(), static_cast<int>(bound.size()) + 1, row.rowid);
        return RunInTransaction(db, stmt, 1);
    }
};

RecordSetStore::RecordSetStore(ErrorReporter reportError) : state_(std::make_unique<State>()) {
    state_->reportError = std::move(reportError);
}

RecordSetStore::~RecordSetStore() = default;

void RecordSetStore::Connect(const std::string& file, const Text& /*password*/) {
    State& s = *state_;
    s.Disconnect();
    s.connectError.clear();
    // Never SQLITE_OPEN_CREATE: a missing file must not be created as an empty database here.
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        s.connectError = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        return;
    }
    s.db = db;
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // Rollback journal with full syncs: a process killed mid-write leaves the old or the new
    // state, and the next connection rolls a half-done transaction back.
    Exec(db, "PRAGMA synchronous=FULL");
}

void RecordSetStore::Open(const Text& text, int kind, const std::vector<Text>& values) {
    State& s = *state_;
    if (kind == 1) {
        s.OpenQuery(Gb18030ToUtf8(text), values);
    } else if (kind == 2) {
        const std::string table = QuoteIdentifier(Gb18030ToUtf8(text));
        s.OpenQuery("SELECT * FROM " + table, {}, table);
        if (s.open)
            s.tableOpenedByName = text;
    }
}

int RecordSetStore::RecordCount() const {
    return state_->open ? static_cast<int>(state_->rows.size()) : -1;
}

Text RecordSetStore::ReadText(const Text& columnName) const {
    const auto& cols = state_->columns;
    // Column names are matched as the engine matches them: ASCII letters in either case.
    for (size_t i = 0; i < cols.size(); ++i) {
        if (TextLower(cols[i].name) == TextLower(columnName))
            return ReadText(static_cast<int>(i));
    }
    return {};
}

Text RecordSetStore::ReadText(int position) const {
    const Value* v = state_->CurrentValue(position);
    if (v == nullptr || v->type == SQLITE_NULL)
        return {};
    if (v->type == SQLITE_INTEGER)
        return std::to_string(v->integer);
    // Text holds no zero bytes: a value that carries one ends there.
    std::string_view bytes = v->bytes;
    return Utf8ToGb18030(bytes.substr(0, bytes.find('\0')));
}

long long RecordSetStore::ReadInteger(int position) const {
    const Value* v = state_->CurrentValue(position);
    if (v == nullptr)
        return 0;
    if (v->type == SQLITE_INTEGER)
        return v->integer;
    if (v->type == SQLITE_FLOAT && std::isfinite(v->real) && std::fabs(v->real) < 9.2e18)
        return static_cast<long long>(v->real);
    return 0;
}

void RecordSetStore::WriteText(int position, const Text& value) {
    if (Row* row = state_->BeginWrite(position))
        row->values[static_cast<size_t>(position)] = TextValue(value);
}

void RecordSetStore::WriteInteger(int position, long long value) {
    State& s = *state_;
    if (position < 0 || static_cast<size_t>(position) >= s.columns.size() ||
        !s.columns[static_cast<size_t>(position)].integer)
        return;
    if (Row* row = s.BeginWrite(position)) {
        Value v;
        v.type = SQLITE_INTEGER;
        v.integer = value;
        row->values[static_cast<size_t>(position)] = v;
    }
}

void RecordSetStore::AddRecord() {
    State& s = *state_;
    if (!s.open)
        return;
    s.DropPendingChange();
    Row row;
    row.stored = false;
    row.values.assign(s.columns.size(), Value{});
    row.written.assign(s.columns.size(), false);
    s.rows.push_back(std::move(row));
    s.current = s.rows.size() - 1;
    s.currentDeleted = false;
}

void RecordSetStore::Update() {
    State& s = *state_;
    Row* row = s.CurrentRow();
    if (row == nullptr || (row->stored && !row->changed))
        return;
    const bool ok = row->stored ? s.StoreChange(*row) : s.Insert(*row);
    if (!ok) {
        s.DropPendingChange();
        return;
    }
    row->stored = true;
    row->changed = false;
    row->before.clear();
    row->written.assign(row->values.size(), false);
    s.Reload(*row);
}

void RecordSetStore::Delete(int scope) {
    State& s = *state_;
    if (scope == 1) {
        Row* row = s.CurrentRow();
        if (row == nullptr)
            return;
        if (row->stored) {
            if (!s.addressable)
                return;
            Statement stmt(s.db, "DELETE FROM " + s.table + " WHERE rowid=?");
            if (stmt.Ok())
                sqlite3_bind_int64(stmt.get(), 1, row->rowid);
            if (!RunInTransaction(s.db, stmt, 0))
                return;
        }
        s.rows.erase(s.rows.begin() + static_cast<long>(s.current));
        s.currentDeleted = true;
    } else if (scope == 3) {
        if (!s.open || s.tableOpenedByName.empty())
            return;
        const Text name = s.tableOpenedByName;
        Statement stmt(s.db, "delete from " + QuoteIdentifier(Gb18030ToUtf8(name)));
        (void)RunInTransaction(s.db, stmt, 0);
        Open(name, 2);
    }
}

void RecordSetStore::MoveNext() {
    State& s = *state_;
    if (!s.open)
        return;
    s.DropPendingChange();
    if (s.currentDeleted)
        s.currentDeleted = false;
    else if (s.current < s.rows.size())
        ++s.current;
}

} // namespace veltrane
