#pragma once
// The thread that turns sentences into audio, in order, a few ahead of the voice (the look-ahead
// queue holds it back). The window's thread only hands it sentences; it never waits for it.

#include "speech/look_ahead_queue.h"
#include "speech/speech_engine.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace veltrane {

struct SpeechJob {
    int chapter = 0;
    int sentence = 0;
    SentenceSpan span;
    QString text;
    bool lastOfChapter = false;
};

// The jobs of every sentence of `chapter` from `first` on.
[[nodiscard]] std::deque<SpeechJob> JobsOf(const SpokenChapter& chapter, std::size_t first = 0);

class SynthesisWorker {
public:
    SynthesisWorker(std::shared_ptr<SpeechEngine> engine, LookAheadQueue& queue);
    ~SynthesisWorker();
    SynthesisWorker(const SynthesisWorker&) = delete;
    SynthesisWorker& operator=(const SynthesisWorker&) = delete;

    // Drops every job and everything synthesized, and starts on `jobs`.
    void Restart(std::deque<SpeechJob> jobs, const SpeechVoiceSettings& voice);
    // More jobs after the last, in the same run.
    void Append(std::deque<SpeechJob> jobs);
    // No job will follow those given: once they are done the run is drained.
    void Close();
    // Every job of a closed run synthesized (or failed) and handed to the queue.
    [[nodiscard]] bool Drained() const;
    // A sentence is being synthesized (perhaps one a restart has made useless).
    [[nodiscard]] bool Busy() const;
    // Applies from the next sentence synthesized.
    void SetVoice(const SpeechVoiceSettings& voice);

private:
    void Run();

    std::shared_ptr<SpeechEngine> engine_;
    LookAheadQueue& queue_;
    mutable std::mutex lock_;
    std::condition_variable work_;
    std::deque<SpeechJob> jobs_;
    SpeechVoiceSettings voice_;
    unsigned generation_ = 0;
    bool closed_ = false;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace veltrane
