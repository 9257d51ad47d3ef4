#pragma once
// The speech engine on libespeak-ng, with its Mandarin voice `cmn` by default. espeak-ng keeps
// its state in the process, so every instance shares one synthesizer behind one lock: two
// readers of the same process (the window and a test, say) take turns instead of mixing voices.

#include "speech/speech_engine.h"

#include <atomic>

namespace veltrane {

class EspeakEngine final : public SpeechEngine {
public:
    void Prepare() override;
    [[nodiscard]] QString Problem() const override;
    [[nodiscard]] std::vector<std::string> Voices() const override;
    [[nodiscard]] int SampleRate() const override;
    [[nodiscard]] std::optional<SpeechAudio> Synthesize(const QString& text,
                                                        const SpeechVoiceSettings& voice) override;

private:
    void EnsurePrepared() const;
    // Under the engine's lock.
    void PrepareLocked() const;

    mutable std::atomic<bool> prepared_{false};
    mutable int sampleRate_ = 0;
    mutable QString problem_;
    mutable std::vector<std::string> voices_;
};

} // namespace veltrane
