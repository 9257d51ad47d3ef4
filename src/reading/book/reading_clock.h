#pragma once
// Counts the reader's reading time: the time a chapter is shown while the reader is there, which
// is while reading aloud runs or within kReaderAwayAfter of their last key, click or wheel turn.
// The window ticks it every few seconds with the book shown; each tick counts the active part of
// the time since the last one into reading_time.db (reading_time_store.h), under the local day
// it ends on.

#include "store/reading_time_store.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace veltrane {

inline constexpr std::chrono::milliseconds kReaderAwayAfter{60'000};

// A book as reading time knows it: by name and author, whatever site it is read from (UTF-8).
struct TimedBook {
    std::string name;
    std::string author;
};

class ReadingClock {
public:
    using Now = std::function<long long()>; // milliseconds since the epoch

    explicit ReadingClock(const std::string& filePath, Now now = {});

    void NoteInput();
    void SetListening(bool on) { listening_ = on; }
    // `shown` is the book whose chapter is shown, or nothing (the start page, no book).
    void Tick(const std::optional<TimedBook>& shown);

    [[nodiscard]] ReadingTimeStore& Store() { return store_; }

private:
    Now now_;
    ReadingTimeStore store_;
    long long lastTick_;
    // The spans the reader was there, each from an input to kReaderAwayAfter after the last
    // input that followed within that time; only those not yet wholly counted are kept.
    std::vector<std::pair<long long, long long>> present_;
    bool listening_ = false;
};

// The local day of a moment, yyyy-MM-dd.
[[nodiscard]] std::string LocalDay(long long msSinceEpoch);

} // namespace veltrane
