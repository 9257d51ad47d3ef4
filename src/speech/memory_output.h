#pragma once
// An output that keeps the stream in memory instead of playing it, on a thread of its own. Paced,
// it pulls as a sound device does, a slice every few milliseconds at a multiple of real time,
// with silence where the feed has nothing yet, so the stream shows every gap a listener would
// hear. Unpaced, it takes the speech as fast as it comes and keeps no silence of its own.

#include "speech/speech_output.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace veltrane {

class MemoryOutput final : public SpeechOutput {
public:
    // `speed`: how many times faster than real time a paced output plays; 0 for unpaced.
    explicit MemoryOutput(double speed = 0);
    ~MemoryOutput() override;

    [[nodiscard]] bool Start(SpeechFeed& feed, int sampleRate) override;
    // Once it returns, nothing more is played until Resume.
    void Pause() override;
    void Resume() override { paused_ = false; }
    void Stop() override;
    [[nodiscard]] std::int64_t PlayedSamples() const override { return played_; }
    [[nodiscard]] QString Problem() const override { return {}; }

    // Everything played since the last Start.
    [[nodiscard]] std::vector<std::int16_t> Samples() const;

private:
    void Run(SpeechFeed& feed, int sampleRate);

    const double speed_;
    std::atomic<bool> running_{false};
    std::atomic<bool> paused_{false};
    std::atomic<std::int64_t> played_{0};
    std::mutex pulling_; // held while a slice is taken, so a pause waits out the one in hand
    mutable std::mutex lock_;
    std::vector<std::int16_t> samples_;
    std::thread thread_;
};

} // namespace veltrane
