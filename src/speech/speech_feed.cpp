/*
 * Turns the look-ahead queue into one continuous stream of samples. Read copies from the current
 * sentence, pops the next one from the queue when it runs out, and records each sentence begun
 * with its start and end sample in the stream. A run ends by the sleep timer or when the queue is
 * empty and the worker drained, and then Read hands out nothing more. The poll takes the begun
 * sentences with TakeBegun and compares them with Handed and the output's played count; Reset must
 * come before a new run.
 */
#include "speech/speech_feed.h"

#include <algorithm>

namespace veltrane {

SpeechFeed::SpeechFeed(LookAheadQueue& queue, SleepTimer& timer, std::function<bool()> drained)
    : queue_(queue), timer_(timer), drained_(std::move(drained)) {}

void SpeechFeed::Reset() {
    const std::lock_guard<std::mutex> lock(lock_);
    current_.reset();
    offset_ = 0;
    handed_ = 0;
    end_ = FeedEnd::Running;
    begun_.clear();
    firstSpeechAt_.reset();
}

// The timer is asked between sentences only, so the sentence being heard always ends. Whether the
// run is drained is asked before the queue, so a last sentence filled in between is not lost.
bool SpeechFeed::Next(std::int64_t at) {
    // Next runs inside Read with lock_ held and is not locked again here.
    if (timer_.StopBeforeNextSentence()) {
        end_ = FeedEnd::SleepTimer;
        return false;
    }
    const bool drained = drained_();
    std::optional<SpokenSentence> next = queue_.TryPop();
    if (!next) {
        if (drained)
            end_ = FeedEnd::EndOfBook;
        return false;
    }
    current_ = std::move(next);
    offset_ = 0;
    const std::int64_t length = static_cast<std::int64_t>(current_->audio.samples.size());
    // `at` is the stream position of the sentence's first sample: with handed_ 1000 and 200
    // written so far, a 500-sample sentence spans 1200 to 1700.
    begun_.push_back({current_->chapter, current_->sentence, current_->span,
                      current_->lastOfChapter, at, at + length});
    return true;
}

std::size_t SpeechFeed::Read(std::int16_t* out, std::size_t max, bool fillSilence) {
    const std::lock_guard<std::mutex> lock(lock_);
    std::size_t written = 0;
    while (written < max && end_ == FeedEnd::Running) {
        // A false Next either ends the run, which also stops the loop, or means nothing is ready
        // yet.
        if (!current_ && !Next(handed_ + static_cast<std::int64_t>(written)))
            break;
        const std::vector<std::int16_t>& samples = current_->audio.samples;
        const std::size_t n = std::min(max - written, samples.size() - offset_);
        if (n > 0 && !firstSpeechAt_)
            firstSpeechAt_ = std::chrono::steady_clock::now();
        std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(offset_), n, out + written);
        offset_ += n;
        written += n;
        if (offset_ == samples.size()) {
            // Counted once the last sample of the chapter is handed out, so a chapter sleep choice
            // stops before the next sentence.
            if (current_->lastOfChapter)
                timer_.ChapterEnded();
            current_.reset();
        }
    }
    // Silence pads only a running stream; once it has ended the short count returned tells the
    // caller the stream is over.
    if (fillSilence && end_ == FeedEnd::Running && written < max) {
        std::fill(out + written, out + max, std::int16_t{0});
        written = max;
    }
    // Silence is counted too, so sentence positions and Handed are in the same stream samples the
    // output plays.
    handed_ += static_cast<std::int64_t>(written);
    return written;
}

FeedEnd SpeechFeed::End() const {
    const std::lock_guard<std::mutex> lock(lock_);
    return end_;
}

std::int64_t SpeechFeed::Handed() const {
    const std::lock_guard<std::mutex> lock(lock_);
    return handed_;
}

std::vector<StreamedSentence> SpeechFeed::TakeBegun() {
    const std::lock_guard<std::mutex> lock(lock_);
    std::vector<StreamedSentence> begun;
    // Swapping hands the caller everything begun and leaves the feed's list empty for the next
    // call.
    begun.swap(begun_);
    return begun;
}

std::optional<std::chrono::steady_clock::time_point> SpeechFeed::FirstSpeechAt() const {
    const std::lock_guard<std::mutex> lock(lock_);
    return firstSpeechAt_;
}

} // namespace veltrane
