#pragma once
// The sentences synthesized ahead of the one being heard. The worker reserves a place before it
// synthesizes, so at most kSpeechLookAhead sentences are ever ready or being made ahead of the
// voice: a chapter is never queued whole, and a stop or a jump throws little work away.

#include "speech/sentence_split.h"
#include "speech/speech_engine.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace veltrane {

inline constexpr std::size_t kSpeechLookAhead = 3;

// One sentence's audio, and where it belongs.
struct SpokenSentence {
    int chapter = 0;
    int sentence = 0; // index in its chapter's sentences
    SentenceSpan span;
    bool lastOfChapter = false;
    SpeechAudio audio;
};

class LookAheadQueue {
public:
    explicit LookAheadQueue(std::size_t bound = kSpeechLookAhead) : bound_(bound) {}

    // Waits until a place is free and reserves it; false when the queue was cleared (the
    // generation moved on) or shut down meanwhile.
    [[nodiscard]] bool Reserve(unsigned generation);
    // Fills a reserved place; dropped when the generation has moved on since.
    void Fill(SpokenSentence sentence, unsigned generation);
    // Gives back a reserved place that will not be filled.
    void Release(unsigned generation);
    [[nodiscard]] std::optional<SpokenSentence> TryPop();
    // Returns once a sentence is ready, or after `longest`.
    void WaitReady(std::chrono::microseconds longest);
    // Drops everything, reservations included, and starts a new generation.
    unsigned Clear();
    void Shutdown();

    [[nodiscard]] unsigned Generation() const;
    [[nodiscard]] std::size_t Bound() const { return bound_; }
    [[nodiscard]] std::size_t Size() const;
    // The most places ever taken (ready plus reserved) at once.
    [[nodiscard]] std::size_t MostTaken() const;

private:
    const std::size_t bound_;
    mutable std::mutex lock_;
    std::condition_variable room_;
    std::condition_variable ready_to_take_;
    std::deque<SpokenSentence> ready_;
    std::size_t reserved_ = 0;
    std::size_t mostTaken_ = 0;
    unsigned generation_ = 0;
    bool shutDown_ = false;
};

} // namespace veltrane
