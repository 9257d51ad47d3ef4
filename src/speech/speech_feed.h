#pragma once
// The audio side of reading aloud: takes synthesized sentences from the look-ahead queue and hands
// their samples to the output in one unbroken stream, noting where each sentence begins in it. It
// is called on whatever thread the output pulls from, never blocks, and stops only between
// sentences: at the end of the book, or when the sleep timer says so.

#include "speech/look_ahead_queue.h"
#include "speech/sleep_timer.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace veltrane {

// A sentence in the stream: its samples from startSample up to endSample.
struct StreamedSentence {
    int chapter = 0;
    int sentence = 0;
    SentenceSpan span;
    bool lastOfChapter = false;
    std::int64_t startSample = 0;
    std::int64_t endSample = 0;
};

enum class FeedEnd { Running, EndOfBook, SleepTimer };

class SpeechFeed {
public:
    // `drained` tells whether every sentence of the run has been handed to the queue.
    SpeechFeed(LookAheadQueue& queue, SleepTimer& timer, std::function<bool()> drained);

    // Up to `max` samples into `out`. When nothing is ready yet and the run goes on, silence when
    // `fillSilence` (a sound device must be fed), else nothing. 0 once the run has ended.
    [[nodiscard]] std::size_t Read(std::int16_t* out, std::size_t max, bool fillSilence);
    // For an output that need not be fed silence: returns once a sentence is ready, or after
    // `longest`.
    void WaitReady(std::chrono::microseconds longest) { queue_.WaitReady(longest); }
    // A new run: the stream starts again at sample 0.
    void Reset();

    [[nodiscard]] FeedEnd End() const;
    // The stream's length once it has ended.
    [[nodiscard]] std::int64_t Handed() const;
    // The sentences begun since the last call, in order.
    [[nodiscard]] std::vector<StreamedSentence> TakeBegun();
    // When the first sample of speech was handed out in this run, if it was.
    [[nodiscard]] std::optional<std::chrono::steady_clock::time_point> FirstSpeechAt() const;

private:
    // Takes the next sentence, starting at sample `at` of the stream, or ends the run; false when
    // none is ready yet.
    bool Next(std::int64_t at);

    LookAheadQueue& queue_;
    SleepTimer& timer_;
    std::function<bool()> drained_;
    mutable std::mutex lock_;
    std::optional<SpokenSentence> current_;
    std::size_t offset_ = 0;
    std::int64_t handed_ = 0;
    FeedEnd end_ = FeedEnd::Running;
    std::vector<StreamedSentence> begun_;
    std::optional<std::chrono::steady_clock::time_point> firstSpeechAt_;
};

} // namespace veltrane
