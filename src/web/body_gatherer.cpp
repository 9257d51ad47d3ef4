/*
 * Receive only appends, up to the cap. Drain then advances read_ over the kept bytes in steps of
 * at most kHttpReadBytes, dispatching pending events before each step, and Finish adds one more
 * dispatch for the empty closing read.
 */
#include "body_gatherer.h"

#include "pending_events.h"

#include <algorithm>

namespace veltrane {

std::size_t BodyGatherer::Receive(std::string_view bytes) {
    const std::size_t room = cap_ - std::min(cap_, body_.size());
    const std::size_t kept = std::min(room, bytes.size());
    body_.append(bytes.data(), kept);
    return kept;
}

void BodyGatherer::Expect(unsigned long long bytes) {
    body_.reserve(static_cast<std::size_t>(std::min<unsigned long long>(bytes, cap_)));
}

void BodyGatherer::Drain() {
    while (read_ < body_.size()) {
        ProcessPendingEvents();
        read_ += std::min(kHttpReadBytes, body_.size() - read_);
    }
}

void BodyGatherer::Finish() {
    Drain();
    ProcessPendingEvents();
}

} // namespace veltrane
