#pragma once
// Reading aloud, as the window drives it: a chapter from a sentence on, then the chapters after
// it as they are offered, with pause, resume and stop. It lives on the window's thread and only
// hands work on: the synthesis worker makes a few sentences ahead, the output pulls them, and a
// light poll tells the window which sentence is being heard.
//
//     ReadAloud aloud(std::make_shared<EspeakEngine>(), std::make_unique<SoundServerOutput>());
//     connect(&aloud, &ReadAloud::NextChapterWanted, ...);   // answer with Offer()
//     aloud.Start(MakeSpokenChapter(0, displayed), 0);

#include "speech/look_ahead_queue.h"
#include "speech/sleep_timer.h"
#include "speech/speech_engine.h"
#include "speech/speech_feed.h"
#include "speech/speech_output.h"
#include "speech/synthesis_worker.h"

#include <QObject>
#include <QTimer>

#include <deque>
#include <memory>
#include <optional>

namespace veltrane {

enum class ReadAloudState { Stopped, Playing, Paused };

class ReadAloud final : public QObject {
    Q_OBJECT
public:
    ReadAloud(std::shared_ptr<SpeechEngine> engine, std::unique_ptr<SpeechOutput> output,
              QObject* parent = nullptr);
    ~ReadAloud() override;

    // Reads `chapter` from sentence `first` on, dropping whatever was being read. The sleep
    // timer keeps running across it.
    void Start(SpokenChapter chapter, std::size_t first = 0);
    // The answer to NextChapterWanted: the next chapter, or nothing when the book ends there.
    // An answer for a chapter no longer wanted is ignored.
    void Offer(int wanted, std::optional<SpokenChapter> next);
    void Pause();
    void Resume();
    void Stop();
    void SetVoice(const SpeechVoiceSettings& voice);
    // Where the voice goes from the next start on (memory, in tests and benchmarks).
    void SetOutput(std::unique_ptr<SpeechOutput> output);

    [[nodiscard]] ReadAloudState State() const { return state_; }
    // The last problem told, which a start that fails again does not tell anew.
    [[nodiscard]] const QString& LastProblem() const { return lastProblem_; }
    [[nodiscard]] SleepTimer& Timer() { return timer_; }
    [[nodiscard]] const LookAheadQueue& Queue() const { return queue_; }
    [[nodiscard]] const SpeechFeed& Feed() const { return feed_; }
    [[nodiscard]] std::shared_ptr<SpeechEngine> Engine() const { return engine_; }
    // The worker is still synthesizing, perhaps a sentence a stop has made useless.
    [[nodiscard]] bool Synthesizing() const { return worker_.Busy(); }

signals:
    // The voice has begun a sentence: its chapter, its place in the chapter's text and where its
    // samples lie in the stream the output plays.
    void SentenceStarted(const veltrane::StreamedSentence& sentence);
    // The voice has gone on into another chapter than the one it started in (or last entered).
    void ChapterEntered(int chapter);
    // Chapter `chapter` (the one after the last given) is wanted: answer with Offer.
    void NextChapterWanted(int chapter);
    // Reading stopped by itself: at the end of the book or by the sleep timer.
    void Finished(veltrane::FeedEnd why);
    // Reading could not start (no sound device, the engine failed); said once per problem.
    void Problem(const QString& message);

private:
    void Poll();
    void Tell(const QString& message);
    void Want(int chapter);

    std::shared_ptr<SpeechEngine> engine_;
    std::unique_ptr<SpeechOutput> output_;
    SleepTimer timer_;
    LookAheadQueue queue_;
    SynthesisWorker worker_;
    SpeechFeed feed_;
    QTimer poll_;
    SpeechVoiceSettings voice_;
    ReadAloudState state_ = ReadAloudState::Stopped;
    std::deque<StreamedSentence> begun_; // handed to the output, not yet heard
    int heardChapter_ = -1;
    unsigned run_ = 0; // bumped by every start and stop
    std::optional<int> wanted_;
    QString lastProblem_;
};

} // namespace veltrane
