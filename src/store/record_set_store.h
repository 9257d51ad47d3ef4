#pragma once
// A connection to one SQLite database file plus one record set: a snapshot of the rows of the
// last statement or table opened, with a current record. Values written are bound, never spliced
// into statements. Failures are silent except a failed Open, which reports the engine's error
// text through the error reporter (the window shows it in a message box).

#include "text/text.h"

#include <functional>
#include <memory>
#include <vector>

namespace veltrane {

class RecordSetStore {
public:
    using ErrorReporter = std::function<void(const Text& engineError)>;

    explicit RecordSetStore(ErrorReporter reportError = {});
    ~RecordSetStore();
    RecordSetStore(const RecordSetStore&) = delete;
    RecordSetStore& operator=(const RecordSetStore&) = delete;

    // Opens the file (UTF-8 path). Fails silently: a later Open then reports the error.
    void Connect(const std::string& file, const Text& password = {});
    // The rows of a statement whose `?` placeholders take `values` in order.
    void OpenStatement(const Text& statement, const std::vector<Text>& values = {});
    // Every row of a table; the name is remembered for DeleteEveryRow.
    void OpenTable(const Text& table);
    [[nodiscard]] int RecordCount() const; // -1 when not open
    [[nodiscard]] Text ReadText(const Text& columnName) const;
    [[nodiscard]] Text ReadText(int position) const;
    [[nodiscard]] long long ReadInteger(int position) const;
    void WriteText(int position, const Text& value);
    void WriteInteger(int position, long long value); // integer columns only
    void AddRecord();
    void Update(); // one transaction; a failed update drops the change
    void DeleteCurrent();
    // Every row of the table last opened by name; after a statement, nothing.
    void DeleteEveryRow();
    void MoveNext();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace veltrane
