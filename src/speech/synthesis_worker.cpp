/*
 * One worker thread takes speech jobs in order from a deque shared with the window's thread under
 * lock_. It synthesizes each with the engine and fills the audio into the look-ahead queue.
 * Restart, Append, Close and SetVoice only change that shared state and wake the thread. The
 * generation number Restart gets from queue_.Clear() goes with every Reserve, Release and Fill the
 * thread makes. Destruction sets stopping_, shuts the queue down and joins the thread.
 */
#include "speech/synthesis_worker.h"

namespace veltrane {

// Sentence i becomes job i, and only the chapter's final sentence is marked last: with five
// sentences and first = 3, jobs 3 and 4 are made, 4 marked last; first past the end gives no jobs.
std::deque<SpeechJob> JobsOf(const SpokenChapter& chapter, std::size_t first) {
    std::deque<SpeechJob> jobs;
    for (std::size_t i = first; i < chapter.sentences.size(); ++i)
        jobs.push_back({chapter.chapter, static_cast<int>(i), chapter.sentences[i],
                        chapter.Sentence(i), i + 1 == chapter.sentences.size()});
    return jobs;
}

// thread_ is declared last, so every member Run uses is built before the thread starts.
SynthesisWorker::SynthesisWorker(std::shared_ptr<SpeechEngine> engine, LookAheadQueue& queue)
    : engine_(std::move(engine)), queue_(queue), thread_([this] { Run(); }) {}

SynthesisWorker::~SynthesisWorker() {
    {
        const std::lock_guard<std::mutex> lock(lock_);
        // Set under the lock so Run's wait predicate cannot miss it between checking and sleeping.
        stopping_ = true;
    }
    queue_.Shutdown();
    work_.notify_all();
    thread_.join();
}

void SynthesisWorker::Restart(std::deque<SpeechJob> jobs, const SpeechVoiceSettings& voice) {
    const std::lock_guard<std::mutex> lock(lock_);
    // From here on Run only fills under the new generation; jobs_ is replaced whole, and closed_
    // is reset so the new run is not drained until Close is called again.
    generation_ = queue_.Clear();
    jobs_ = std::move(jobs);
    voice_ = voice;
    closed_ = false;
    work_.notify_all();
}

void SynthesisWorker::Append(std::deque<SpeechJob> jobs) {
    const std::lock_guard<std::mutex> lock(lock_);
    for (SpeechJob& job : jobs)
        jobs_.push_back(std::move(job));
    work_.notify_all();
}

void SynthesisWorker::Close() {
    const std::lock_guard<std::mutex> lock(lock_);
    // No notify: Run never waits on closed_, only Drained reads it.
    closed_ = true;
}

bool SynthesisWorker::Drained() const {
    const std::lock_guard<std::mutex> lock(lock_);
    // busy_ keeps the run undrained while its last job is still between being taken and being
    // filled.
    return closed_ && jobs_.empty() && !busy_;
}

bool SynthesisWorker::Busy() const {
    const std::lock_guard<std::mutex> lock(lock_);
    return busy_;
}

void SynthesisWorker::SetVoice(const SpeechVoiceSettings& voice) {
    const std::lock_guard<std::mutex> lock(lock_);
    voice_ = voice;
}

// A place in the queue is reserved before the job is taken, so a sentence is never synthesized
// further ahead than the queue allows, and a restart meanwhile leaves the new jobs untouched.
void SynthesisWorker::Run() {
    engine_->Prepare();
    for (;;) {
        unsigned generation = 0;
        {
            std::unique_lock<std::mutex> lock(lock_);
            work_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            if (stopping_)
                return;
            // The generation is read under the lock; Reserve then runs outside it, so the window's
            // thread is never held up by a queue that is full.
            generation = generation_;
        }
        if (!queue_.Reserve(generation))
            continue;
        SpeechJob job;
        SpeechVoiceSettings voice;
        {
            const std::lock_guard<std::mutex> lock(lock_);
            // A restart or an emptied deque while reserving makes the place useless: it is given
            // back and the loop starts over.
            if (generation != generation_ || jobs_.empty()) {
                queue_.Release(generation);
                continue;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
            voice = voice_;
            // Set in the same locked step that pops the job, so Drained can never see an empty
            // deque with nothing busy before the sentence is filled.
            busy_ = true;
        }
        // Synthesis runs without the lock so the window's thread can restart or append meanwhile;
        // the voice was copied, so SetVoice affects only later sentences.
        std::optional<SpeechAudio> audio = engine_->Synthesize(job.text, voice);
        // A sentence the engine failed on is handed on without sound: the voice goes past it.
        queue_.Fill({job.chapter, job.sentence, job.span, job.lastOfChapter,
                     audio ? std::move(*audio) : SpeechAudio{}},
                    generation);
        const std::lock_guard<std::mutex> lock(lock_);
        busy_ = false;
    }
}

} // namespace veltrane
