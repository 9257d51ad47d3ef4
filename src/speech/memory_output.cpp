/*
 * Keeps the played stream in memory on a thread of its own. Start clears the stored samples and
 * launches Run, which pulls 10 ms slices from the feed into samples_ and counts them in played_.
 * Paced, it sleeps a period per slice and asks the feed for silence. Unpaced, it takes only real
 * samples and waits on the feed when it has none. Pause and Run share pulling_, so a pause returns
 * only after the slice in hand has been stored.
 */
#include "speech/memory_output.h"

#include <chrono>

namespace veltrane {
namespace {

constexpr int kSliceMilliseconds = 10;

} // namespace

MemoryOutput::MemoryOutput(double speed) : speed_(speed) {}

MemoryOutput::~MemoryOutput() {
    Stop();
}

bool MemoryOutput::Start(SpeechFeed& feed, int sampleRate) {
    Stop();
    {
        const std::lock_guard<std::mutex> lock(lock_);
        samples_.clear();
    }
    // Reset before the thread starts, so PlayedSamples never mixes counts from the previous run.
    played_ = 0;
    paused_ = false;
    running_ = true;
    thread_ = std::thread([this, &feed, sampleRate] { Run(feed, sampleRate); });
    return true;
}

void MemoryOutput::Pause() {
    paused_ = true;
    // Taking the lock waits out a slice Run is pulling; Run checks paused_ again under it, so
    // nothing more is stored afterwards.
    const std::lock_guard<std::mutex> wait(pulling_);
}

void MemoryOutput::Stop() {
    running_ = false;
    if (thread_.joinable())
        thread_.join();
}

std::vector<std::int16_t> MemoryOutput::Samples() const {
    const std::lock_guard<std::mutex> lock(lock_);
    return samples_;
}

void MemoryOutput::Run(SpeechFeed& feed, int sampleRate) {
    using namespace std::chrono;
    // At 22050 Hz a slice is 22050 * 10 / 1000 = 220 samples.
    const std::size_t slice = static_cast<std::size_t>(sampleRate * kSliceMilliseconds / 1000);
    const auto period = duration_cast<steady_clock::duration>(
        duration<double, std::milli>(speed_ > 0 ? kSliceMilliseconds / speed_ : 0));
    std::vector<std::int16_t> buffer(slice);
    auto due = steady_clock::now();
    while (running_) {
        if (paused_) {
            std::this_thread::sleep_for(milliseconds(2));
            // Moving the deadline up to now keeps a resumed output from pulling a burst of slices
            // to catch up on the pause.
            due = steady_clock::now();
            continue;
        }
        std::size_t n = 0;
        {
            const std::lock_guard<std::mutex> pulling(pulling_);
            if (paused_)
                continue;
            n = feed.Read(buffer.data(), slice, speed_ > 0);
            const std::lock_guard<std::mutex> lock(lock_);
            samples_.insert(samples_.end(), buffer.begin(),
                            buffer.begin() + static_cast<std::ptrdiff_t>(n));
            played_ += static_cast<std::int64_t>(n);
        }
        if (speed_ > 0) {
            due += period;
            // Sleeping until an accumulated deadline, not for a fixed time, keeps the time each
            // pull takes from adding up into drift.
            std::this_thread::sleep_until(due);
        } else if (n == 0) {
            feed.WaitReady(milliseconds(1));
        }
    }
}

} // namespace veltrane
