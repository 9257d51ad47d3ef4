#pragma once
// The sleep timer of reading aloud. It never cuts a sentence: the voice stops before the first
// sentence that would begin after the time is up or after the chapters counted have ended. It
// belongs to the listening, not to a chapter or a book: a page turn or another book keeps the
// time set and the chapter ends already counted.

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

namespace veltrane {

enum class SleepChoice { Off, Minutes15, Minutes30, Minutes60, Minutes90, EndOfChapter, Chapters };

// The choices in the order the window lists them; their names are what reader.ini keeps.
[[nodiscard]] const char* SleepChoiceName(SleepChoice choice);
[[nodiscard]] SleepChoice SleepChoiceFromName(const std::string& name);

class SleepTimer {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    explicit SleepTimer(Clock clock = [] { return std::chrono::steady_clock::now(); });

    // Starts counting afresh from now. `chapters` is for SleepChoice::Chapters (at least 1).
    void Set(SleepChoice choice, int chapters = 1);
    [[nodiscard]] SleepChoice Choice() const;

    // Called from the audio side as the voice goes on; safe from any thread.
    void ChapterEnded();
    // True when the voice should stop rather than begin another sentence.
    [[nodiscard]] bool StopBeforeNextSentence() const;

private:
    Clock clock_;
    mutable std::mutex lock_;
    SleepChoice choice_ = SleepChoice::Off;
    std::chrono::steady_clock::time_point deadline_;
    int chaptersWanted_ = 0;
    int chaptersEnded_ = 0;
};

} // namespace veltrane
