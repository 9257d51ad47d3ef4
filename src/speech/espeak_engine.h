#pragma once
// The speech engine on libespeak-ng, with its Mandarin voice `cmn` by default. espeak-ng keeps
// its state in the process, so every instance shares one synthesizer behind one lock: two
// readers of the same process (the window and a test, say) take turns instead of mixing voices.

#include "speech/speech_engine.h"

namespace veltrane {

class EspeakEngine final : public SpeechEngine {
public:
    EspeakEngine();

    [[nodiscard]] QString Problem() const override { return problem_; }
    [[nodiscard]] std::vector<std::string> Voices() const override;
    [[nodiscard]] int SampleRate() const override { return sampleRate_; }
    [[nodiscard]] std::optional<SpeechAudio> Synthesize(const QString& text,
                                                        const SpeechVoiceSettings& voice) override;

private:
    int sampleRate_ = 0;
    QString problem_;
};

} // namespace veltrane
