#include "speech/read_aloud.h"

namespace veltrane {
namespace {

// How often the window is told which sentence is heard: well under a syllable's length.
constexpr int kPollMilliseconds = 20;

} // namespace

ReadAloud::ReadAloud(std::shared_ptr<SpeechEngine> engine, std::unique_ptr<SpeechOutput> output,
                     QObject* parent)
    : QObject(parent), engine_(std::move(engine)), output_(std::move(output)),
      worker_(engine_, queue_), feed_(queue_, timer_, [this] { return worker_.Drained(); }) {
    poll_.setInterval(kPollMilliseconds);
    connect(&poll_, &QTimer::timeout, this, &ReadAloud::Poll);
}

ReadAloud::~ReadAloud() {
    // The output pulls from the feed on its own thread: it goes before the feed does.
    output_->Stop();
}

void ReadAloud::Start(SpokenChapter chapter, std::size_t first) {
    ++run_;
    output_->Stop();
    const QString problem = engine_->Problem();
    if (!problem.isEmpty()) {
        state_ = ReadAloudState::Stopped;
        Tell(problem);
        return;
    }
    const int number = chapter.chapter;
    worker_.Restart(JobsOf(chapter, first), voice_);
    feed_.Reset();
    begun_.clear();
    heardChapter_ = number;
    wanted_.reset();
    if (!output_->Start(feed_, engine_->SampleRate())) {
        worker_.Restart({}, voice_);
        state_ = ReadAloudState::Stopped;
        poll_.stop();
        Tell(output_->Problem());
        return;
    }
    state_ = ReadAloudState::Playing;
    poll_.start();
    Want(number + 1);
}

void ReadAloud::Want(int chapter) {
    wanted_ = chapter;
    emit NextChapterWanted(chapter);
}

void ReadAloud::Offer(int wanted, std::optional<SpokenChapter> next) {
    if (!wanted_ || *wanted_ != wanted || state_ == ReadAloudState::Stopped)
        return;
    wanted_.reset();
    if (!next) {
        worker_.Close();
        return;
    }
    const int number = next->chapter;
    worker_.Append(JobsOf(*next));
    // A chapter with nothing to say is passed over: the one after it is wanted at once.
    Want(number + 1);
}

void ReadAloud::Pause() {
    if (state_ != ReadAloudState::Playing)
        return;
    output_->Pause();
    state_ = ReadAloudState::Paused;
}

void ReadAloud::Resume() {
    if (state_ != ReadAloudState::Paused)
        return;
    output_->Resume();
    state_ = ReadAloudState::Playing;
}

void ReadAloud::Stop() {
    ++run_;
    output_->Stop();
    worker_.Restart({}, voice_);
    poll_.stop();
    wanted_.reset();
    begun_.clear();
    state_ = ReadAloudState::Stopped;
}

void ReadAloud::SetVoice(const SpeechVoiceSettings& voice) {
    voice_ = voice;
    worker_.SetVoice(voice);
}

void ReadAloud::SetOutput(std::unique_ptr<SpeechOutput> output) {
    Stop();
    output_ = std::move(output);
}

void ReadAloud::Tell(const QString& message) {
    if (message == lastProblem_)
        return;
    lastProblem_ = message;
    emit Problem(message);
}

// A sentence is announced once the output has played up to it, not when the feed handed it
// over: a sound server holds a buffer of its own ahead of the ear.
void ReadAloud::Poll() {
    const std::int64_t played = output_->PlayedSamples();
    for (StreamedSentence& s : feed_.TakeBegun())
        begun_.push_back(s);
    while (!begun_.empty() && begun_.front().startSample <= played) {
        const StreamedSentence s = begun_.front();
        begun_.pop_front();
        // A listener may start or stop reading from inside a signal: what was begun before then
        // is no longer heard.
        const unsigned run = run_;
        if (s.chapter != heardChapter_) {
            heardChapter_ = s.chapter;
            emit ChapterEntered(s.chapter);
            if (run != run_)
                return;
        }
        emit SentenceStarted(s);
        if (run != run_)
            return;
    }
    // A sound server counts what it played in microseconds: a few milliseconds short is the end.
    const std::int64_t slack = engine_->SampleRate() / 100;
    const FeedEnd end = feed_.End();
    if (end != FeedEnd::Running && begun_.empty() && played + slack >= feed_.Handed()) {
        Stop();
        emit Finished(end);
    }
}

} // namespace veltrane
