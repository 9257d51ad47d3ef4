/*
 * Turns the reader's input and listening into counted reading time. NoteInput keeps a list of
 * presence spans, and each Tick clips those spans to the interval since the previous tick and
 * writes the overlaps to the store.
 */
#include "reading/book/reading_clock.h"

#include <QDateTime>

#include <algorithm>

namespace veltrane {

std::string LocalDay(long long msSinceEpoch) {
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch)
        .date()
        .toString(QStringLiteral("yyyy-MM-dd"))
        .toStdString();
}

// A window that just started counts from its start, as if the reader had just given input: they
// started it.
ReadingClock::ReadingClock(const std::string& filePath, Now now)
    : now_(now ? std::move(now) : [] { return QDateTime::currentMSecsSinceEpoch(); }),
      lastTick_(now_()) {
    (void)store_.Open(filePath);
    NoteInput();
}

void ReadingClock::NoteInput() {
    const long long now = now_();
    // An input that falls inside the last span stretches that span to now plus kReaderAwayAfter.
    // For example, span [0, 60000] with input at 30000 becomes [0, 90000], while input at 70000
    // starts a new span [70000, 130000].
    const long long until = now + kReaderAwayAfter.count();
    if (!present_.empty() && present_.back().second >= now)
        present_.back().second = until;
    else
        present_.emplace_back(now, until);
}

void ReadingClock::Tick(const std::optional<TimedBook>& shown) {
    const long long now = now_();
    const long long from = lastTick_;
    lastTick_ = now;
    std::vector<std::pair<long long, long long>> active;
    // While reading aloud runs, the whole interval since the last tick counts, whatever the spans
    // say.
    if (listening_) {
        active.emplace_back(from, now);
    } else {
        for (const auto& [start, end] : present_)
            if (std::max(start, from) < std::min(end, now))
                active.emplace_back(std::max(start, from), std::min(end, now));
    }
    // A span that ends by now has been counted in full and is dropped. A span still open is kept,
    // but the next tick counts it only from this tick's time, so no stretch is counted twice.
    std::erase_if(present_, [&](const auto& span) { return span.second <= now; });
    if (!shown || shown->name.empty())
        return;
    for (const auto& [start, end] : active)
        (void)store_.Count(shown->name, shown->author, LocalDay(end), start, end);
}

} // namespace veltrane
