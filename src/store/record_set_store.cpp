#include "store/record_set_store.h"

#include "store/sqlite_handle.h"
#include "text/codepage.h"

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

struct Value {
    SqliteType type = SqliteType::Null;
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

Value ColumnValue(const SqliteStatement& stmt, int i) {
    Value v;
    v.type = stmt.TypeAt(i);
    switch (v.type) {
    case SqliteType::Integer:
        v.integer = stmt.IntAt(i);
        break;
    case SqliteType::Real:
        v.real = stmt.RealAt(i);
        v.bytes = stmt.Utf8At(i); // the engine's rendering
        break;
    case SqliteType::Text:
        v.bytes = stmt.Utf8At(i);
        break;
    case SqliteType::Blob:
        v.bytes = stmt.BlobAt(i);
        break;
    case SqliteType::Null:
        break;
    }
    return v;
}

// A value that cannot be bound leaves its parameter NULL, and the statement runs all the same.
void BindValue(SqliteStatement& stmt, int index, const Value& v) {
    switch (v.type) {
    case SqliteType::Integer:
        (void)stmt.BindInteger(index, v.integer);
        break;
    case SqliteType::Real:
        (void)stmt.BindReal(index, v.real);
        break;
    case SqliteType::Text:
        (void)stmt.BindUtf8(index, v.bytes);
        break;
    case SqliteType::Blob:
        (void)stmt.BindBlob(index, v.bytes);
        break;
    case SqliteType::Null:
        (void)stmt.BindNull(index);
        break;
    }
}

Value TextValue(const Text& t) {
    Value v;
    v.type = SqliteType::Text;
    v.bytes = Gb18030ToUtf8(t);
    return v;
}

// Runs one prepared change in its own transaction. `rowsExpected` > 0 makes a change of a
// different number of rows a failure (a row another connection deleted cannot be updated).
bool RunInTransaction(SqliteConnection& db, SqliteStatement& stmt, int rowsExpected) {
    if (!stmt.Ok())
        return false;
    SqliteTransaction transaction(db);
    if (!transaction.Begun() || !stmt.Run())
        return false;
    return (rowsExpected <= 0 || db.Changes() == rowsExpected) && transaction.Commit();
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

} // namespace

struct RecordSetStore::State {
    ErrorReporter reportError;
    SqliteConnection db;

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
        (void)db.Close();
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
        if (!db.IsOpen()) {
            Report(db.ErrorMessage()); // why the last Connect failed
            return;
        }
        SqliteStatement plain(db, sql);
        if (!plain.Ok()) {
            // An empty or comment-only statement compiles to nothing and leaves no error text.
            Report(plain.HoldsNoStatement() ? "no statement to run" : db.ErrorMessage());
            return;
        }
        SqliteStatement withRowid = PrepareWithRowid(sql, plain.ColumnCount());
        const bool hasRowid = withRowid.Ok();
        SqliteStatement& stmt = hasRowid ? withRowid : plain;
        for (size_t i = 0; i < values.size(); ++i)
            BindValue(stmt, static_cast<int>(i) + 1, TextValue(values[i]));

        const int first = hasRowid ? 1 : 0;
        std::vector<Row> loaded;
        if (!LoadRows(stmt, first, loaded))
            return;
        if (stmt.ColumnCount() == 0)
            return; // a statement that yields no columns ran, and leaves no record set
        open = true;
        columns = ResultColumns(stmt, first);
        rows = std::move(loaded);
        addressable = hasRowid;
        if (hasRowid) {
            table = QuoteIdentifier(stmt.ColumnDatabase(0)) + "." +
                    QuoteIdentifier(stmt.ColumnTable(0));
        } else if (!byNameTable.empty()) {
            table = byNameTable; // a table without rowid still takes new records
        }
    }

    // The result's columns from position `first` on (a leading rowid column is not one of them).
    static std::vector<Column> ResultColumns(const SqliteStatement& stmt, int first) {
        std::vector<Column> cols;
        for (int i = first; i < stmt.ColumnCount(); ++i) {
            const char* name = stmt.ColumnName(i);
            const char* origin = stmt.ColumnOrigin(i);
            cols.push_back({Utf8ToGb18030(name ? name : ""), origin ? origin : "",
                            IsIntegerDeclaredType(stmt.ColumnDeclaredType(i))});
        }
        return cols;
    }

    // Steps the statement to its end, keeping every row (with its rowid when `first` is 1).
    // A failure, or a snapshot beyond the bound, is reported and gives false.
    bool LoadRows(SqliteStatement& stmt, int first, std::vector<Row>& loaded) const {
        const int count = stmt.ColumnCount();
        size_t bytes = 0;
        while (stmt.Next()) {
            Row row;
            if (first == 1)
                row.rowid = stmt.IntAt(0);
            for (int i = first; i < count; ++i) {
                row.values.push_back(ColumnValue(stmt, i));
                bytes += row.values.back().bytes.size() + sizeof(Value);
            }
            row.written.assign(row.values.size(), false);
            loaded.push_back(std::move(row));
            if (bytes > kMaxSnapshotBytes) {
                Report(SqliteFailureText(SqliteFailure::TooBig));
                return false;
            }
        }
        if (!stmt.Done()) {
            Report(db.ErrorMessage());
            return false;
        }
        return true;
    }

    // The same statement with the source table's rowid as its first column, when every column
    // of the result comes from one table that has a rowid; otherwise an unprepared statement.
    SqliteStatement PrepareWithRowid(const std::string& sql, int plainColumns) {
        for (std::string_view alias : {"rowid", "_rowid_", "oid"}) {
            std::string rewritten = WithRowid(sql, alias);
            if (rewritten.empty())
                return {};
            SqliteStatement stmt(db, rewritten);
            if (!stmt.Ok() || stmt.ColumnCount() != plainColumns + 1)
                continue;
            const char* database = stmt.ColumnDatabase(0);
            const char* table = stmt.ColumnTable(0);
            if (database == nullptr || table == nullptr)
                continue;
            bool oneTable = true;
            for (int i = 1; i <= plainColumns && oneTable; ++i) {
                const char* d = stmt.ColumnDatabase(i);
                const char* t = stmt.ColumnTable(i);
                oneTable = d != nullptr && t != nullptr && std::string_view(d) == database &&
                           std::string_view(t) == table;
            }
            if (!oneTable)
                return {};
            if (db.IsRowidColumn(database, table, std::string(alias).c_str()))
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
        SqliteStatement stmt(db, sql);
        if (!stmt.Ok())
            return;
        (void)stmt.BindInteger(1, row.rowid);
        if (!stmt.Next())
            return;
        for (size_t i = 0; i < columns.size(); ++i)
            row.values[i] = ColumnValue(stmt, static_cast<int>(i));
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
        SqliteStatement stmt(db, sql);
        for (size_t i = 0; stmt.Ok() && i < bound.size(); ++i)
            BindValue(stmt, static_cast<int>(i) + 1, *bound[i]);
        if (!RunInTransaction(db, stmt, 1))
            return false;
        row.rowid = db.LastInsertRowid();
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
        SqliteStatement stmt(db, sql);
        for (size_t i = 0; stmt.Ok() && i < bound.size(); ++i)
            BindValue(stmt, static_cast<int>(i) + 1, *bound[i]);
        if (stmt.Ok())
            (void)stmt.BindInteger(static_cast<int>(bound.size()) + 1, row.rowid);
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
    // Never created: a missing file must not become an empty database here. A failure is
    // reported by the next Open.
    if (!s.db.Open(file, SqliteOpenMode::ReadWrite))
        return;
    // Rollback journal with full syncs: a process killed mid-write leaves the old or the new
    // state, and the next connection rolls a half-done transaction back.
    (void)s.db.Execute("PRAGMA synchronous=FULL");
}

void RecordSetStore::OpenStatement(const Text& statement, const std::vector<Text>& values) {
    state_->OpenQuery(Gb18030ToUtf8(statement), values);
}

void RecordSetStore::OpenTable(const Text& name) {
    State& s = *state_;
    const std::string table = QuoteIdentifier(Gb18030ToUtf8(name));
    s.OpenQuery("SELECT * FROM " + table, {}, table);
    if (s.open)
        s.tableOpenedByName = name;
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
    if (v == nullptr || v->type == SqliteType::Null)
        return {};
    if (v->type == SqliteType::Integer)
        return std::to_string(v->integer);
    // Text holds no zero bytes: a value that carries one ends there.
    std::string_view bytes = v->bytes;
    return Utf8ToGb18030(bytes.substr(0, bytes.find('\0')));
}

long long RecordSetStore::ReadInteger(int position) const {
    const Value* v = state_->CurrentValue(position);
    if (v == nullptr)
        return 0;
    if (v->type == SqliteType::Integer)
        return v->integer;
    if (v->type == SqliteType::Real && std::isfinite(v->real) && std::fabs(v->real) < 9.2e18)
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
        v.type = SqliteType::Integer;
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

void RecordSetStore::DeleteCurrent() {
    State& s = *state_;
    Row* row = s.CurrentRow();
    if (row == nullptr)
        return;
    if (row->stored) {
        if (!s.addressable)
            return;
        SqliteStatement stmt(s.db, "DELETE FROM " + s.table + " WHERE rowid=?");
        if (stmt.Ok())
            (void)stmt.BindInteger(1, row->rowid);
        if (!RunInTransaction(s.db, stmt, 0))
            return;
    }
    s.rows.erase(s.rows.begin() + static_cast<long>(s.current));
    s.currentDeleted = true;
}

void RecordSetStore::DeleteEveryRow() {
    State& s = *state_;
    if (!s.open || s.tableOpenedByName.empty())
        return;
    const Text name = s.tableOpenedByName;
    SqliteStatement stmt(s.db, "delete from " + QuoteIdentifier(Gb18030ToUtf8(name)));
    (void)RunInTransaction(s.db, stmt, 0);
    OpenTable(name);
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
