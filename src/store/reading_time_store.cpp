/*
 * Keeps reading time in two tables. reading_time sums milliseconds per book, author and day.
 * counted_until has one row holding the end of the last counted span. Open creates both tables
 * when absent. Count adds only the part of a span after that mark and moves the mark, both in one
 * transaction. Books and Days return sums over reading_time.
 */
#include "store/reading_time_store.h"

#include <algorithm>

namespace veltrane {
namespace {

// CHECK (id = 1) allows at most one counted_until row.
constexpr char kSchema[] =
    "CREATE TABLE IF NOT EXISTS reading_time (book TEXT NOT NULL, author TEXT NOT NULL, "
    "day TEXT NOT NULL, ms INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (book, author, day));"
    "CREATE TABLE IF NOT EXISTS counted_until (id INTEGER PRIMARY KEY CHECK (id = 1), "
    "ms INTEGER NOT NULL);";

} // namespace

bool ReadingTimeStore::Open(const std::string& path) {
    return db_.Open(path, SqliteOpenMode::ReadWriteCreate) && db_.Execute(kSchema);
}

// One write transaction reads the moment counted up to and moves it on, so of two windows
// counting the same minute, the second finds it counted.
long long ReadingTimeStore::Count(const std::string& book, const std::string& author,
                                  const std::string& day, long long fromMs, long long toMs) {
    SqliteTransaction transaction(db_);
    if (!transaction.Begun())
        return 0;
    // With no row yet, `until` stays 0 and the whole span counts.
    long long until = 0;
    {
        SqliteStatement last(db_, "SELECT ms FROM counted_until WHERE id = 1");
        if (last.Next())
            until = last.IntAt(0);
    }
    // With fromMs 1000, toMs 5000 and until 3000, start is 3000: 2000 ms are added and the mark
    // moves to 5000. With until 6000, nothing is written and 0 returns.
    const long long start = std::max(fromMs, until);
    if (toMs <= start)
        return 0;
    // The upsert adds to the day's existing sum rather than replacing it.
    SqliteStatement add(db_, "INSERT INTO reading_time (book, author, day, ms) VALUES (?, ?, ?, ?) "
                             "ON CONFLICT (book, author, day) DO UPDATE SET ms = ms + excluded.ms");
    SqliteStatement mark(db_, "INSERT OR REPLACE INTO counted_until (id, ms) VALUES (1, ?)");
    // Any failed bind, run or commit returns 0, as if nothing were counted.
    if (!add.BindUtf8(1, book) || !add.BindUtf8(2, author) || !add.BindUtf8(3, day) ||
        !add.BindInteger(4, toMs - start) || !add.Run() || !mark.BindInteger(1, toMs) ||
        !mark.Run() || !transaction.Commit())
        return 0;
    return toMs - start;
}

std::vector<BookReadingTime> ReadingTimeStore::Books() const {
    std::vector<BookReadingTime> books;
    SqliteStatement rows(db_, "SELECT book, author, SUM(ms) AS total FROM reading_time "
                              "GROUP BY book, author ORDER BY total DESC, book");
    while (rows.Next())
        books.push_back({std::string(rows.Utf8At(0)), std::string(rows.Utf8At(1)), rows.IntAt(2)});
    return books;
}

std::vector<DayReadingTime> ReadingTimeStore::Days(const std::string& first,
                                                   const std::string& last) const {
    std::vector<DayReadingTime> days;
    // BETWEEN compares the texts. yyyy-MM-dd sorts like dates, so both ends count.
    SqliteStatement rows(db_, "SELECT day, SUM(ms) FROM reading_time WHERE day BETWEEN ? AND ? "
                              "GROUP BY day ORDER BY day");
    if (!rows.BindUtf8(1, first) || !rows.BindUtf8(2, last))
        return days;
    while (rows.Next())
        days.push_back({std::string(rows.Utf8At(0)), rows.IntAt(1)});
    return days;
}

} // namespace veltrane
