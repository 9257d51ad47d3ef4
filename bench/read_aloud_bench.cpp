// Reading aloud two consecutive demo chapters with the real espeak-ng engine, the voice played
// into memory at 20 times real time by an output that pulls like a sound device (silence where
// nothing is ready), so the stream holds every gap a listener would hear.
//
// - gap between chapters: the silence from the last sound of chapter 1 to the first of chapter 2,
//   against the median silence between two sentences inside the chapters (the engine's own pause);
// - start: from the press of 朗读 (the chapter cut into sentences and reading started) to the first
//   sample handed to the output, against the engine's own time to synthesize that first sentence,
//   alternated in the same run.

#include "bench_support.h"
#include "demo_library.h"
#include "speech/espeak_engine.h"
#include "speech/memory_output.h"
#include "speech/read_aloud.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace veltrane::bench {
namespace {

constexpr double kPlaybackSpeed = 20;
constexpr int kGapRuns = 3;
constexpr int kStartRuns = 21;
// A sample this quiet or quieter is silence.
constexpr int kSilence = 64;

// Demo chapter n (1-based) of the first demo book as the page shows it: the heading, then the
// paragraphs.
QString DisplayedDemoChapter(int n) {
    const demo::DemoBook& book = demo::DemoBooks().front();
    QStringList lines{QString::fromStdString(demo::ChapterHeading(book, n))};
    for (const std::string& p : demo::ChapterParagraphs(book, n))
        lines << QString::fromStdString(p);
    return lines.join(QLatin1Char('\n'));
}

std::int64_t FirstSound(const std::vector<std::int16_t>& s, std::int64_t from, std::int64_t to) {
    for (std::int64_t i = from; i < to; ++i)
        if (std::abs(s[static_cast<std::size_t>(i)]) > kSilence)
            return i;
    return to;
}

std::int64_t LastSound(const std::vector<std::int16_t>& s, std::int64_t from, std::int64_t to) {
    for (std::int64_t i = to - 1; i >= from; --i)
        if (std::abs(s[static_cast<std::size_t>(i)]) > kSilence)
            return i + 1;
    return from;
}

struct Gaps {
    std::vector<double> inChapter; // seconds
    double betweenChapters = 0;
    double chapterSeconds = 0; // chapter 1's audio
};

// One run of chapters 1 and 2, offered as soon as wanted (read ahead, as the window does).
Gaps MeasureGaps(const std::shared_ptr<EspeakEngine>& engine) {
    auto* output = new MemoryOutput(kPlaybackSpeed);
    ReadAloud aloud(engine, std::unique_ptr<SpeechOutput>(output));
    std::vector<StreamedSentence> heard;
    QEventLoop loop;
    QObject::connect(&aloud, &ReadAloud::SentenceStarted,
                     [&](const StreamedSentence& s) { heard.push_back(s); });
    QObject::connect(&aloud, &ReadAloud::NextChapterWanted, [&](int chapter) {
        aloud.Offer(chapter, chapter == 1
                                 ? std::optional(MakeSpokenChapter(1, DisplayedDemoChapter(2)))
                                 : std::nullopt);
    });
    QObject::connect(&aloud, &ReadAloud::Finished, &loop, &QEventLoop::quit);
    aloud.Start(MakeSpokenChapter(0, DisplayedDemoChapter(1)));
    loop.exec();

    const std::vector<std::int16_t> stream = output->Samples();
    const double rate = engine->SampleRate();
    Gaps gaps;
    for (std::size_t i = 1; i < heard.size(); ++i) {
        const StreamedSentence& a = heard[i - 1];
        const StreamedSentence& b = heard[i];
        const std::int64_t end = LastSound(stream, a.startSample, a.endSample);
        const std::int64_t start = FirstSound(stream, b.startSample, b.endSample);
        const double silence = static_cast<double>(start - end) / rate;
        if (a.chapter == b.chapter)
            gaps.inChapter.push_back(silence);
        else
            gaps.betweenChapters = silence;
        if (a.chapter == 0 && b.chapter == 1)
            gaps.chapterSeconds = static_cast<double>(b.startSample) / rate;
    }
    return gaps;
}

// From 朗读 to the first sample handed to the output, with reading aloud made once beforehand as
// the window makes it.
double MeasureStart(ReadAloud& aloud, const QString& displayed) {
    const Clock::time_point pressed = Clock::now();
    aloud.Start(MakeSpokenChapter(0, displayed));
    // Waits without taking a core from the threads at work; the time is the feed's own note.
    while (!aloud.Feed().FirstSpeechAt())
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    const double seconds =
        std::chrono::duration<double>(*aloud.Feed().FirstSpeechAt() - pressed).count();
    aloud.Stop();
    // The engine is one per process: the reference must not wait for a sentence made ahead.
    while (aloud.Synthesizing())
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    return seconds;
}

double MeasureEngine(EspeakEngine& engine, const QString& sentence) {
    const Clock::time_point start = Clock::now();
    const std::optional<SpeechAudio> audio = engine.Synthesize(sentence, {});
    const double seconds = SecondsSince(start);
    if (!audio || audio->samples.empty())
        std::fprintf(stderr, "the engine said nothing\n");
    return seconds;
}

} // namespace
} // namespace veltrane::bench

int main(int argc, char** argv) {
    using namespace veltrane;
    using namespace veltrane::bench;
    QCoreApplication app(argc, argv);
    auto engine = std::make_shared<EspeakEngine>();
    if (!engine->Problem().isEmpty()) {
        std::fprintf(stderr, "%s\n", engine->Problem().toUtf8().constData());
        return 1;
    }
    std::printf("load average at start: %s\n", LoadAverage().c_str());

    const QString first = DisplayedDemoChapter(1);
    const SpokenChapter chapter = MakeSpokenChapter(0, first);
    std::vector<double> ours, reference;
    ReadAloud aloud(engine, std::make_unique<MemoryOutput>(0));
    for (int i = 0; i < kStartRuns; ++i) {
        ours.push_back(MeasureStart(aloud, first));
        reference.push_back(MeasureEngine(*engine, chapter.Sentence(0)));
    }

    std::vector<double> between, inside;
    double chapterSeconds = 0;
    for (int i = 0; i < kGapRuns; ++i) {
        const Gaps gaps = MeasureGaps(engine);
        between.push_back(gaps.betweenChapters);
        inside.push_back(Median(gaps.inChapter));
        chapterSeconds = gaps.chapterSeconds;
    }
    std::printf("demo chapter 1 (%d sentences): %.1f s of speech\n",
                static_cast<int>(chapter.sentences.size()), chapterSeconds);
    PrintFigures("demo chapter 1 audio length vs chapter 2 start", chapterSeconds, chapterSeconds,
                 "s", Row::Context);
    PrintTimings("start: 朗读 to the first sample vs the engine on the first sentence", ours,
                 reference);
    const double startRatio = Median(ours) / Median(reference);
    std::vector<double> betweenMs, insideMs;
    for (double s : between)
        betweenMs.push_back(s * 1e3);
    for (double s : inside)
        insideMs.push_back(s * 1e3);
    PrintFigures("gap between chapters vs median gap between sentences", betweenMs, insideMs, "ms");
    const double gapRatio = Median(between) / Median(inside);
    std::printf("start ratio %.3f, gap ratio %.3f; load average at end: %s\n", startRatio, gapRatio,
                LoadAverage().c_str());
    std::printf("ratio=%.3f\n", std::max(startRatio, gapRatio));
    return 0;
}
