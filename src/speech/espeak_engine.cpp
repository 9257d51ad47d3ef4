#include "speech/espeak_engine.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace veltrane {
namespace {

// espeak-ng's own state is global: one lock for every call into it.
std::mutex& EngineLock() {
    static std::mutex lock;
    return lock;
}

// The sample rate, or -1 when espeak-ng could not start (no data files, say). Initialised once
// per process, as the library allows.
int InitialisedRate() {
    static const int rate = [] {
        // DONT_EXIT: a missing data file must be a problem to report, not the end of the program.
        return espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 200, nullptr,
                                 espeakINITIALIZE_DONT_EXIT);
    }();
    return rate;
}

// What one synthesis collects from espeak-ng's callback.
struct Collected {
    SpeechAudio audio;
    std::vector<std::pair<int, std::int64_t>> wordPositions; // code point (1-based), sample
};

int OnSynth(short* wav, int count, espeak_EVENT* events) {
    auto* collected = static_cast<Collected*>(events->user_data);
    if (!collected)
        return 0;
    const std::int64_t before = static_cast<std::int64_t>(collected->audio.samples.size());
    for (espeak_EVENT* e = events; e->type != espeakEVENT_LIST_TERMINATED; ++e) {
        if (e->type == espeakEVENT_WORD)
            collected->wordPositions.emplace_back(e->text_position, before);
    }
    if (wav && count > 0)
        collected->audio.samples.insert(collected->audio.samples.end(), wav, wav + count);
    return 0;
}

// espeak-ng counts characters (code points) from 1; QString counts UTF-16 units from 0.
int Utf16Offset(const QString& text, int codePoint) {
    int offset = 0;
    for (int seen = 1; seen < codePoint && offset < text.size(); ++seen)
        offset += text.at(offset).isHighSurrogate() && offset + 1 < text.size() ? 2 : 1;
    return std::min<int>(offset, static_cast<int>(text.size()));
}

// A sample this quiet or quieter is the engine's silence.
constexpr int kSilenceLevel = 64;

// Cuts the silence before the first sound and after the last, and puts the pause after.
void EvenOutSilence(SpeechAudio& audio, int speedPercent) {
    std::vector<std::int16_t>& s = audio.samples;
    const auto loud = [](std::int16_t x) { return x > kSilenceLevel || x < -kSilenceLevel; };
    const auto first = std::find_if(s.begin(), s.end(), loud);
    const auto last = std::find_if(s.rbegin(), s.rend(), loud).base();
    const std::int64_t cut = first - s.begin();
    if (first < last)
        s = std::vector<std::int16_t>(first, last);
    else
        s.clear();
    for (SpokenWord& w : audio.words)
        w.sample = std::clamp<std::int64_t>(w.sample - cut, 0, static_cast<std::int64_t>(s.size()));
    const std::int64_t pause = static_cast<std::int64_t>(audio.sampleRate) *
                               kSentencePauseMilliseconds * 100 /
                               std::clamp(speedPercent, kMinSpeechSpeed, kMaxSpeechSpeed) / 1000;
    if (!s.empty())
        s.resize(s.size() + static_cast<std::size_t>(pause), 0);
}

int EspeakRate(int speedPercent) {
    const int clamped = std::clamp(speedPercent, kMinSpeechSpeed, kMaxSpeechSpeed);
    return std::clamp(espeakRATE_NORMAL * clamped / 100, espeakRATE_MINIMUM, espeakRATE_MAXIMUM);
}

// The Chinese voices espeak-ng lists. A voice's languages are a list of (priority byte, name,
// NUL), ended by a zero byte.
std::vector<std::string> ChineseVoices() {
    std::vector<std::string> names;
    for (const espeak_VOICE** v = espeak_ListVoices(nullptr); v && *v; ++v) {
        for (const char* lang = (*v)->languages; lang && *lang; lang += std::strlen(lang + 1) + 2) {
            const std::string name(lang + 1);
            if (name.starts_with("cmn") || name.starts_with("yue") || name.starts_with("zh")) {
                if (std::find(names.begin(), names.end(), name) == names.end())
                    names.push_back(name);
                break;
            }
        }
    }
    return names;
}

} // namespace

// What it finds is written before prepared_ is set, and never changes after: the window's
// thread then reads it without taking the engine's lock, which a synthesis may hold.
void EspeakEngine::PrepareLocked() const {
    if (prepared_.load(std::memory_order_acquire))
        return;
    sampleRate_ = InitialisedRate();
    if (sampleRate_ <= 0) {
        sampleRate_ = 0;
        problem_ = QStringLiteral("espeak-ng could not start (are its voice files installed?)");
    } else {
        espeak_SetSynthCallback(&OnSynth);
        voices_ = ChineseVoices();
        if (espeak_SetVoiceByName("cmn") != EE_OK)
            problem_ = QStringLiteral("espeak-ng has no Mandarin voice (cmn)");
    }
    prepared_.store(true, std::memory_order_release);
}

void EspeakEngine::EnsurePrepared() const {
    if (prepared_.load(std::memory_order_acquire))
        return;
    const std::lock_guard<std::mutex> lock(EngineLock());
    PrepareLocked();
}

void EspeakEngine::Prepare() {
    EnsurePrepared();
}

QString EspeakEngine::Problem() const {
    EnsurePrepared();
    return problem_;
}

int EspeakEngine::SampleRate() const {
    EnsurePrepared();
    return sampleRate_;
}

std::vector<std::string> EspeakEngine::Voices() const {
    EnsurePrepared();
    return voices_;
}

std::optional<SpeechAudio> EspeakEngine::Synthesize(const QString& text,
                                                    const SpeechVoiceSettings& voice) {
    const QByteArray utf8 = text.toUtf8();
    const std::lock_guard<std::mutex> lock(EngineLock());
    PrepareLocked();
    if (sampleRate_ == 0)
        return std::nullopt;
    Collected collected;
    collected.audio.sampleRate = sampleRate_;
    if (espeak_SetVoiceByName(voice.voice.c_str()) != EE_OK &&
        espeak_SetVoiceByName("cmn") != EE_OK)
        return std::nullopt;
    espeak_SetParameter(espeakRATE, EspeakRate(voice.speedPercent), 0);
    espeak_SetParameter(espeakPITCH, std::clamp(voice.pitch, 0, 100), 0);
    const espeak_ERROR result =
        espeak_Synth(utf8.constData(), static_cast<std::size_t>(utf8.size()) + 1, 0, POS_CHARACTER,
                     0, espeakCHARS_UTF8, nullptr, &collected);
    if (result != EE_OK)
        return std::nullopt;
    for (const auto& [codePoint, sample] : collected.wordPositions)
        collected.audio.words.push_back({Utf16Offset(text, codePoint), sample});
    EvenOutSilence(collected.audio, voice.speedPercent);
    return std::move(collected.audio);
}

} // namespace veltrane
