#pragma once
// What reading aloud asks of a speech engine: one text in, its audio and where each word starts
// out. The engine is called on a worker thread only, one text at a time, and may take as long as
// the text needs; nothing of it runs on the window's thread. Another engine (a speech server,
// another library) is added by implementing this interface.

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace veltrane {

// How the voice speaks. Speed is a percentage of the engine's normal pace, pitch 0 (low) to 100.
struct SpeechVoiceSettings {
    int speedPercent = 100;
    int pitch = 50;
    std::string voice = "cmn";

    bool operator==(const SpeechVoiceSettings&) const = default;
};

inline constexpr int kMinSpeechSpeed = 50;
inline constexpr int kMaxSpeechSpeed = 300;

// A word as the engine met it: where it starts in the text it was given (UTF-16 units, as QString
// counts) and at which sample its sound starts.
struct SpokenWord {
    int textOffset = 0;
    std::int64_t sample = 0;
};

// The pause after every sentence at normal speed. The engine's own silence around a sentence
// varies with its punctuation (a title has none); it is cut off and this pause put after each
// sentence instead, so the voice keeps one rhythm, from sentence to sentence and from one chapter
// into the next.
inline constexpr int kSentencePauseMilliseconds = 250;

// Mono 16-bit PCM.
struct SpeechAudio {
    int sampleRate = 0;
    std::vector<std::int16_t> samples;
    std::vector<SpokenWord> words;
};

class SpeechEngine {
public:
    virtual ~SpeechEngine() = default;
    // Loads what the engine needs (voices, dictionaries). The synthesis worker calls it as it
    // starts, so the window's thread does not wait for it; every other call does it first when
    // it has not been done.
    virtual void Prepare() {}
    // Empty when the engine works; otherwise the reason it cannot speak.
    [[nodiscard]] virtual QString Problem() const = 0;
    // The voices this engine offers for Chinese text, by the names the settings keep.
    [[nodiscard]] virtual std::vector<std::string> Voices() const = 0;
    [[nodiscard]] virtual int SampleRate() const = 0;
    // Blocks until the text is spoken into memory; nothing when the engine failed.
    [[nodiscard]] virtual std::optional<SpeechAudio>
    Synthesize(const QString& text, const SpeechVoiceSettings& voice) = 0;
};

} // namespace veltrane
