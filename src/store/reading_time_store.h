#pragma once
// The reader's reading time, in reading_time.db in the data directory: milliseconds per book (its
// name and author, so 换源 keeps the count) per local day, and the end of the last moment any
// window on this directory has counted. A window counts only what lies after that moment, so two
// windows open on one directory never count the same minute twice. UTF-8 texts.

#include "store/sqlite_handle.h"

#include <string>
#include <vector>

namespace veltrane {

struct BookReadingTime {
    std::string book;
    std::string author;
    long long ms = 0;

    bool operator==(const BookReadingTime&) const = default;
};

struct DayReadingTime {
    std::string day; // yyyy-MM-dd
    long long ms = 0;

    bool operator==(const DayReadingTime&) const = default;
};

class ReadingTimeStore {
public:
    [[nodiscard]] bool Open(const std::string& path);
    [[nodiscard]] bool IsOpen() const { return db_.IsOpen(); }

    // Counts the span [fromMs, toMs) (milliseconds since the epoch) for the book on `day`, less
    // whatever of it was counted already by any window. Returns the milliseconds added.
    long long Count(const std::string& book, const std::string& author, const std::string& day,
                    long long fromMs, long long toMs);

    // Every book's total, the most read first.
    [[nodiscard]] std::vector<BookReadingTime> Books() const;
    // Each day from `first` to `last` (yyyy-MM-dd, inclusive) that has time, in order.
    [[nodiscard]] std::vector<DayReadingTime> Days(const std::string& first,
                                                   const std::string& last) const;

private:
    mutable SqliteConnection db_;
};

} // namespace veltrane
