/*
 * A bounded hand-off between producers that synthesize sentences ahead and a consumer that plays
 * them. A producer first Reserves a slot, counted in reserved_, then either Fills or Releases it,
 * so ready plus reserved stays within bound_. Clear empties the queue and raises the generation:
 * every Reserve, Fill and Release carrying an older generation does nothing, and blocked producers
 * wake and give up.
 */
#include "speech/look_ahead_queue.h"

#include <algorithm>

namespace veltrane {

bool LookAheadQueue::Reserve(unsigned generation) {
    std::unique_lock<std::mutex> lock(lock_);
    room_.wait(lock, [&] {
        return shutDown_ || generation != generation_ || ready_.size() + reserved_ < bound_;
    });
    if (shutDown_ || generation != generation_)
        return false;
    ++reserved_;
    // The high-water mark of ready plus reserved; with a bound of 3 it never passes 3.
    mostTaken_ = std::max(mostTaken_, ready_.size() + reserved_);
    return true;
}

void LookAheadQueue::Fill(SpokenSentence sentence, unsigned generation) {
    const std::lock_guard<std::mutex> lock(lock_);
    if (generation != generation_)
        return;
    // A reservation becomes a ready sentence, so ready plus reserved is unchanged and no room is
    // signalled.
    --reserved_;
    ready_.push_back(std::move(sentence));
    ready_to_take_.notify_all();
}

void LookAheadQueue::WaitReady(std::chrono::microseconds longest) {
    std::unique_lock<std::mutex> lock(lock_);
    // Returns once a sentence is ready, on shutdown, or after `longest`; the caller must still
    // TryPop, which may find nothing.
    ready_to_take_.wait_for(lock, longest, [&] { return !ready_.empty() || shutDown_; });
}

void LookAheadQueue::Release(unsigned generation) {
    const std::lock_guard<std::mutex> lock(lock_);
    if (generation != generation_)
        return;
    --reserved_;
    room_.notify_all();
}

std::optional<SpokenSentence> LookAheadQueue::TryPop() {
    const std::lock_guard<std::mutex> lock(lock_);
    if (ready_.empty())
        return std::nullopt;
    SpokenSentence front = std::move(ready_.front());
    ready_.pop_front();
    room_.notify_all();
    return front;
}

unsigned LookAheadQueue::Clear() {
    const std::lock_guard<std::mutex> lock(lock_);
    ready_.clear();
    // Outstanding reservations are forgotten; their late Fill or Release fails the generation
    // check, so reserved_ never drops below zero.
    reserved_ = 0;
    ++generation_;
    room_.notify_all();
    return generation_;
}

void LookAheadQueue::Shutdown() {
    const std::lock_guard<std::mutex> lock(lock_);
    shutDown_ = true;
    room_.notify_all();
}

unsigned LookAheadQueue::Generation() const {
    const std::lock_guard<std::mutex> lock(lock_);
    return generation_;
}

std::size_t LookAheadQueue::Size() const {
    const std::lock_guard<std::mutex> lock(lock_);
    return ready_.size();
}

std::size_t LookAheadQueue::MostTaken() const {
    const std::lock_guard<std::mutex> lock(lock_);
    return mostTaken_;
}

} // namespace veltrane
