#pragma once
// Where the voice goes: the desktop's sound server, or memory (tests, benchmarks, files). An
// output pulls samples from the feed at its own pace; the window's thread only starts, pauses
// and stops it.

#include "speech/speech_feed.h"

#include <QString>

#include <cstdint>

namespace veltrane {

class SpeechOutput {
public:
    virtual ~SpeechOutput() = default;
    // Begins pulling from `feed` (mono 16-bit at `sampleRate`); false when there is nowhere to
    // play, Problem() then says why.
    [[nodiscard]] virtual bool Start(SpeechFeed& feed, int sampleRate) = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual void Stop() = 0;
    // Samples heard since Start, as near as the output knows.
    [[nodiscard]] virtual std::int64_t PlayedSamples() const = 0;
    [[nodiscard]] virtual QString Problem() const = 0;
};

} // namespace veltrane
