// The real espeak-ng engine with its Mandarin voice: it speaks, longer text takes longer, and its
// word marks fall inside the text it was given.

#include "speech/audio_checks.h"
#include "speech/espeak_engine.h"

#include <gtest/gtest.h>

namespace veltrane::test {
namespace {

TEST(EspeakEngine, OffersTheMandarinVoice) {
    EspeakEngine engine;
    // ASSERT stops the test here when the engine reports a problem, printing its text, so the
    // checks below never run against an engine that failed to start.
    ASSERT_TRUE(engine.Problem().isEmpty()) << engine.Problem().toStdString();
    EXPECT_GT(engine.SampleRate(), 8000);
    const std::vector<std::string> voices = engine.Voices();
    EXPECT_NE(std::find(voices.begin(), voices.end(), "cmn"), voices.end());
}

TEST(EspeakEngine, SpeaksAudibleAudioThatGrowsWithTheText) {
    EspeakEngine engine;
    const QString texts[] = {
        QStringLiteral("你好。"),
        QStringLiteral("少年背着剑走进了青石镇。"),
        QStringLiteral("少年背着剑走进了青石镇，镇上的人都停下来看他，没有人说话。"),
    };
    // Starts at 0, so the first text only has to produce some samples; each later, longer text
    // must produce strictly more samples than the one before.
    std::size_t previous = 0;
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        const std::optional<SpeechAudio> audio = engine.Synthesize(text, {});
        ASSERT_TRUE(audio);
        EXPECT_EQ(audio->sampleRate, engine.SampleRate());
        // Loudness is the RMS of the samples. Silence gives 0, so anything above 500 rules out a
        // silent or empty result.
        EXPECT_GT(Loudness(audio->samples), 500);
        EXPECT_GT(audio->samples.size(), previous);
        previous = audio->samples.size();
    }
}

TEST(EspeakEngine, FasterSpeedGivesShorterAudio) {
    EspeakEngine engine;
    const QString text = QStringLiteral("少年背着剑走进了青石镇，镇上的人都停下来看他。");
    SpeechVoiceSettings slow, fast;
    slow.speedPercent = 80;
    fast.speedPercent = 200;
    const std::optional<SpeechAudio> a = engine.Synthesize(text, slow);
    const std::optional<SpeechAudio> b = engine.Synthesize(text, fast);
    ASSERT_TRUE(a && b);
    // The same text at 200 percent speed must take fewer samples than at 80 percent.
    EXPECT_LT(b->samples.size(), a->samples.size());
}

TEST(EspeakEngine, WordMarksFallInsideTheTextInOrder) {
    EspeakEngine engine;
    const QString text = QStringLiteral("Hello world, 这是测试。");
    const std::optional<SpeechAudio> audio = engine.Synthesize(text, {});
    ASSERT_TRUE(audio);
    // At least two marks are required because marks 0 and 1 are read directly below.
    ASSERT_GE(audio->words.size(), 2u);
    // textOffset indexes the QString, so "Hello" sits at 0 and "world" at 6.
    EXPECT_EQ(text.mid(audio->words[0].textOffset, 5), QStringLiteral("Hello"));
    EXPECT_EQ(text.mid(audio->words[1].textOffset, 5), QStringLiteral("world"));
    // Later marks must start further into the text and never earlier in the audio, and every
    // offset must stay below the text's length.
    for (std::size_t i = 1; i < audio->words.size(); ++i) {
        EXPECT_GT(audio->words[i].textOffset, audio->words[i - 1].textOffset);
        EXPECT_GE(audio->words[i].sample, audio->words[i - 1].sample);
        EXPECT_LT(audio->words[i].textOffset, text.size());
    }
}

TEST(EspeakEngine, AnUnknownVoiceFallsBackToMandarin) {
    EspeakEngine engine;
    SpeechVoiceSettings voice;
    // The name is not an installed voice, yet audible Mandarin speech is still expected.
    voice.voice = "no-such-voice";
    const std::optional<SpeechAudio> audio = engine.Synthesize(QStringLiteral("你好。"), voice);
    ASSERT_TRUE(audio);
    EXPECT_GT(Loudness(audio->samples), 500);
}

} // namespace
} // namespace veltrane::test
