// Reading aloud from end to end with the real espeak-ng engine, the voice kept in memory by the
// engine's own output instead of a sound server: what is highlighted is what is heard, on
// through the chapters, with the sleep timer, pause and the bounded queue.

#include "speech/audio_checks.h"
#include "speech/displayed_chapter.h"
#include "speech/espeak_engine.h"
#include "speech/memory_output.h"
#include "speech/read_aloud.h"
#include "speech/sound_server_output.h"
#include "support/run_until.h"
#include "text/codepage.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <gtest/gtest.h>

#include <map>

namespace veltrane::test {
namespace {

// A book of displayed chapters by number.
using Book = std::map<int, SpokenChapter>;

SpokenChapter Chapter(int number, const char* title, const char* body,
                      const ChapterRules* rules = nullptr,
                      const ScriptConverter* converter = nullptr) {
    const ChapterText shaped = ShapeChapterForDisplay(
        {Gb(title), Gb(body)}, {Gb("演示书库"), Gb("测试书")}, rules, converter);
    return MakeSpokenChapter(number, DisplayedChapterText(shaped));
}

// Everything reading aloud told, and the answers a window gives: the chapters of `book`.
struct Listener {
    explicit Listener(ReadAloud& aloud) : aloud(aloud) {
        QObject::connect(&aloud, &ReadAloud::SentenceStarted,
                         [this](const StreamedSentence& s) { heard.push_back(s); });
        QObject::connect(&aloud, &ReadAloud::ChapterEntered,
                         [this](int chapter) { entered.push_back(chapter); });
        QObject::connect(&aloud, &ReadAloud::Finished, [this](FeedEnd why) { finished = why; });
        QObject::connect(&aloud, &ReadAloud::Problem,
                         [this](const QString& message) { problems.push_back(message); });
        QObject::connect(&aloud, &ReadAloud::NextChapterWanted, [this](int chapter) {
            const auto it = book.find(chapter);
            this->aloud.Offer(chapter, it == book.end() ? std::nullopt
                                                        : std::optional<SpokenChapter>(it->second));
        });
    }
    void RunToTheEnd() {
        RunUntil([this] { return finished.has_value(); });
    }

    ReadAloud& aloud;
    Book book;
    std::vector<StreamedSentence> heard;
    std::vector<int> entered;
    std::vector<QString> problems;
    std::optional<FeedEnd> finished;
};

// The reader with the real engine, its voice kept in `output`, unpaced or `speed` times faster
// than real time.
struct Fixture {
    explicit Fixture(double speed = 0)
        : output(new MemoryOutput(speed)), aloud(engine, std::unique_ptr<SpeechOutput>(output)) {}

    std::shared_ptr<EspeakEngine> engine = std::make_shared<EspeakEngine>();
    MemoryOutput* output; // owned by aloud
    ReadAloud aloud;
};

// Every heard sentence is the text the chapter shows at its range, and the stream at its samples
// is the engine's voice for exactly that text: as long (within the engine's own variation), and
// audible.
void ExpectHeardAsShown(const std::vector<StreamedSentence>& heard, const Book& book,
                        const std::vector<std::int16_t>& stream, EspeakEngine& engine) {
    for (const StreamedSentence& s : heard) {
        const SpokenChapter& chapter = book.at(s.chapter);
        const QString text = chapter.text.mid(s.span.start, s.span.length);
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(text, chapter.Sentence(static_cast<std::size_t>(s.sentence)));
        const std::optional<SpeechAudio> alone = engine.Synthesize(text, {});
        ASSERT_TRUE(alone);
        // espeak-ng's timing varies by a few samples from call to call; other sentences differ by
        // thousands.
        const double length = static_cast<double>(s.endSample - s.startSample);
        EXPECT_NEAR(length, static_cast<double>(alone->samples.size()), length * 0.02);
        EXPECT_GT(Loudness(stream, static_cast<std::size_t>(s.startSample),
                           static_cast<std::size_t>(s.endSample)),
                  500);
    }
}

std::vector<std::string> HeardTexts(const std::vector<StreamedSentence>& heard, const Book& book) {
    std::vector<std::string> texts;
    for (const StreamedSentence& s : heard)
        texts.push_back(
            book.at(s.chapter).text.mid(s.span.start, s.span.length).toUtf8().toStdString());
    return texts;
}

TEST(ReadAloud, HighlightsWhatIsHeardAfterRulesAndTraditionalScript) {
    Fixture f;
    const ChapterRules rules({{Gb("广告词"), false, Gb("风景"), RuleScope::AllBooks, {}, {}}});
    const ScriptConverter traditional(ScriptConversion::ToTraditional);
    ASSERT_TRUE(traditional.Ready());
    Listener listener(f.aloud);
    listener.book[0] = Chapter(0, "第一章 开始",
                               "<p>　　这里有广告词。</p><p>他说：“我们走吧。”然后离开了这里！"
                               "</p><p>＊＊＊</p><p>……</p><p>后来呢？</p>",
                               &rules, &traditional);
    f.aloud.Start(listener.book[0]);
    listener.RunToTheEnd();

    EXPECT_EQ(listener.finished, FeedEnd::EndOfBook);
    std::vector<std::string> expected;
    for (const char* s :
         {"第一章 开始", "这里有风景。", "他说：“我们走吧。”", "然后离开了这里！", "后来呢？"})
        expected.push_back(traditional.ConvertUtf8(s));
    EXPECT_EQ(HeardTexts(listener.heard, listener.book), expected);
    EXPECT_NE(expected[1], "这里有风景。") << "the script was converted";
    for (std::size_t i = 0; i < listener.heard.size(); ++i)
        EXPECT_EQ(listener.heard[i].sentence, static_cast<int>(i));
    ExpectHeardAsShown(listener.heard, listener.book, f.output->Samples(), *f.engine);
}

TEST(ReadAloud, SymbolOnlyLinesKeepTheHighlightInStepWithTheVoice) {
    Fixture f;
    Listener listener(f.aloud);
    listener.book[0] = Chapter(0, "第二章 夜行",
                               "＊＊＊<br>他推开门。<br>……<br>——<br>（）<br>屋里没有人。<br>"
                               "。。。<br>!!!<br>风从窗外吹进来！<br>＊＊＊");
    f.aloud.Start(listener.book[0]);
    listener.RunToTheEnd();

    EXPECT_EQ(HeardTexts(listener.heard, listener.book),
              (std::vector<std::string>{"第二章 夜行", "他推开门。", "屋里没有人。",
                                        "风从窗外吹进来！"}));
    const std::vector<std::int16_t> stream = f.output->Samples();
    ExpectHeardAsShown(listener.heard, listener.book, stream, *f.engine);
    // Sentence after sentence with nothing between: no sound was made for a skipped line.
    for (std::size_t i = 1; i < listener.heard.size(); ++i)
        EXPECT_EQ(listener.heard[i].startSample, listener.heard[i - 1].endSample);
    EXPECT_EQ(static_cast<std::int64_t>(stream.size()), listener.heard.back().endSample);
}

TEST(ReadAloud, GoesOnIntoTheNextChaptersAndEndsWithTheBook) {
    Fixture f;
    Listener listener(f.aloud);
    listener.book[3] = Chapter(3, "第四章 出城", "他出了城。<br>天色已晚。");
    listener.book[4] = Chapter(4, "第五章 ＊＊＊", "＊＊＊"); // a title alone is still read
    listener.book[5] = Chapter(5, "第六章 进山", "山路很长。");
    f.aloud.Start(listener.book[3]);
    listener.RunToTheEnd();

    EXPECT_EQ(listener.finished, FeedEnd::EndOfBook);
    EXPECT_EQ(listener.entered, (std::vector<int>{4, 5}));
    EXPECT_EQ(HeardTexts(listener.heard, listener.book),
              (std::vector<std::string>{"第四章 出城", "他出了城。", "天色已晚。", "第五章 ＊＊＊",
                                        "第六章 进山", "山路很长。"}));
    ExpectHeardAsShown(listener.heard, listener.book, f.output->Samples(), *f.engine);
}

TEST(ReadAloud, EndOfChapterTimerStopsAfterTheChaptersLastSentence) {
    Fixture f;
    Listener listener(f.aloud);
    listener.book[0] = Chapter(0, "第一章 甲", "一句。<br>两句。<br>三句话说完了。");
    listener.book[1] = Chapter(1, "第二章 乙", "不该听到这一句。");
    f.aloud.Timer().Set(SleepChoice::EndOfChapter);
    f.aloud.Start(listener.book[0], 1);
    listener.RunToTheEnd();

    EXPECT_EQ(listener.finished, FeedEnd::SleepTimer);
    EXPECT_EQ(HeardTexts(listener.heard, listener.book),
              (std::vector<std::string>{"一句。", "两句。", "三句话说完了。"}));
    // The last sentence was heard to its end, and nothing after it.
    EXPECT_EQ(static_cast<std::int64_t>(f.output->Samples().size()),
              listener.heard.back().endSample);
    EXPECT_EQ(f.aloud.State(), ReadAloudState::Stopped);
}

TEST(ReadAloud, ABookChangeKeepsTheSleepTimerRunning) {
    // Paced as a sound device plays (eight times faster), so the book changes while the voice is
    // in the chapter it has entered, as it does for a listener.
    Fixture f(8);
    Listener listener(f.aloud);
    const Book first{{5, Chapter(5, "第六章 甲书", "甲书第六章。")},
                     {6, Chapter(6, "第七章 甲书", "甲书第七章第一句。<br>甲书第七章第二句。")}};
    const Book second{{0, Chapter(0, "第一章 乙书", "乙书第一章。")},
                      {1, Chapter(1, "第二章 乙书", "乙书第二章。")}};
    listener.book = first;
    // Two chapters: the first book's chapter 6 ends, then the reader opens another book in the
    // middle of chapter 7; the second book's first chapter is the second to end.
    f.aloud.Timer().Set(SleepChoice::Chapters, 2);
    bool changed = false;
    QObject::connect(&f.aloud, &ReadAloud::ChapterEntered, [&](int chapter) {
        if (chapter != 6 || changed)
            return;
        changed = true;
        listener.book = second;
        f.aloud.Start(listener.book[0]);
    });
    f.aloud.Start(listener.book[5]);
    listener.RunToTheEnd();

    ASSERT_TRUE(changed);
    EXPECT_EQ(listener.finished, FeedEnd::SleepTimer);
    const std::vector<std::string> heard =
        HeardTexts({listener.heard.end() - 2, listener.heard.end()}, second);
    EXPECT_EQ(heard, (std::vector<std::string>{"第一章 乙书", "乙书第一章。"}));
    EXPECT_EQ(static_cast<std::int64_t>(f.output->Samples().size()),
              listener.heard.back().endSample);
}

TEST(ReadAloud, TheQueueNeverHoldsMoreThanItsBoundAndPauseResumesAtTheSameSentence) {
    Fixture f;
    Listener listener(f.aloud);
    QString body;
    for (int i = 0; i < 30; ++i)
        body += QStringLiteral("第%1句话。<br>").arg(i + 1);
    listener.book[0] = MakeSpokenChapter(0, QStringLiteral("第一章 数数\n") + body);
    std::size_t largest = 0;
    std::optional<std::size_t> pausedAt;
    QObject::connect(&f.aloud, &ReadAloud::SentenceStarted, [&](const StreamedSentence& s) {
        largest = std::max(largest, f.aloud.Queue().Size());
        if (s.sentence == 5 && !pausedAt) {
            pausedAt = listener.heard.size();
            f.aloud.Pause();
        }
    });
    f.aloud.Start(listener.book[0]);
    // Paused, the worker fills the queue to its bound and no further.
    RunUntil([&] { return pausedAt && f.aloud.Queue().Size() == f.aloud.Queue().Bound(); });
    const std::int64_t played = f.output->PlayedSamples();
    RunUntil([&, polls = 0]() mutable { return ++polls > 50; });
    EXPECT_EQ(f.output->PlayedSamples(), played) << "nothing is heard while paused";
    EXPECT_EQ(f.aloud.Queue().Size(), f.aloud.Queue().Bound());
    f.aloud.Resume();
    listener.RunToTheEnd();

    EXPECT_EQ(f.aloud.Queue().MostTaken(), kSpeechLookAhead);
    EXPECT_LE(largest, kSpeechLookAhead);
    ASSERT_EQ(listener.heard.size(), listener.book[0].sentences.size());
    for (std::size_t i = 0; i < listener.heard.size(); ++i)
        EXPECT_EQ(listener.heard[i].sentence, static_cast<int>(i))
            << "each sentence once, in order";
    EXPECT_EQ(static_cast<std::int64_t>(f.output->Samples().size()),
              listener.heard.back().endSample);
}

TEST(ReadAloud, WithoutASoundDeviceItSaysSoOnce) {
    if (!QMediaDevices::defaultAudioOutput().isNull())
        GTEST_SKIP() << "this machine has a sound device";
    ReadAloud aloud(std::make_shared<EspeakEngine>(), std::make_unique<SoundServerOutput>());
    Listener listener(aloud);
    listener.book[0] = Chapter(0, "第一章", "没有声音。");
    aloud.Start(listener.book[0]);
    aloud.Start(listener.book[0]);
    EXPECT_EQ(aloud.State(), ReadAloudState::Stopped);
    ASSERT_EQ(listener.problems.size(), 1u);
    EXPECT_FALSE(listener.problems[0].isEmpty());
    EXPECT_TRUE(listener.heard.empty());
}

} // namespace
} // namespace veltrane::test
