/*
 * Holds the sleep timer's choice and counts, and maps each choice to the name kept in settings.
 * Set fixes a deadline for the minute choices and a number of chapter ends for the chapter
 * choices. The audio side reports chapter ends through ChapterEnded and asks
 * StopBeforeNextSentence between sentences. Every member takes the same lock, so these calls may
 * come from different threads.
 */
#include "speech/sleep_timer.h"

#include <algorithm>
#include <array>
#include <utility>

namespace veltrane {
namespace {

constexpr std::array<std::pair<SleepChoice, const char*>, 7> kNames{{
    {SleepChoice::Off, "off"},
    {SleepChoice::Minutes15, "15min"},
    {SleepChoice::Minutes30, "30min"},
    {SleepChoice::Minutes60, "60min"},
    {SleepChoice::Minutes90, "90min"},
    {SleepChoice::EndOfChapter, "chapter"},
    {SleepChoice::Chapters, "chapters"},
}};

int Minutes(SleepChoice choice) {
    switch (choice) {
    case SleepChoice::Minutes15:
        return 15;
    case SleepChoice::Minutes30:
        return 30;
    case SleepChoice::Minutes60:
        return 60;
    case SleepChoice::Minutes90:
        return 90;
    default:
        return 0;
    }
}

} // namespace

// An unknown choice is named "off".
const char* SleepChoiceName(SleepChoice choice) {
    for (const auto& [c, name] : kNames)
        if (c == choice)
            return name;
    return "off";
}

SleepChoice SleepChoiceFromName(const std::string& name) {
    for (const auto& [c, n] : kNames)
        if (name == n)
            return c;
    // Any name not in the table reads back as Off, so an unknown or empty setting turns the timer
    // off.
    return SleepChoice::Off;
}

SleepTimer::SleepTimer(Clock clock) : clock_(std::move(clock)) {}

void SleepTimer::Set(SleepChoice choice, int chapters) {
    const std::lock_guard<std::mutex> lock(lock_);
    choice_ = choice;
    // The chapter choices and Off get a deadline of now; it is only read for the minute choices.
    deadline_ = clock_() + std::chrono::minutes(Minutes(choice));
    // Set(Chapters, 3) stops after the third chapter end; a count of 0 or less is raised to 1.
    chaptersWanted_ = choice == SleepChoice::EndOfChapter ? 1 : std::max(1, chapters);
    chaptersEnded_ = 0;
}

SleepChoice SleepTimer::Choice() const {
    const std::lock_guard<std::mutex> lock(lock_);
    return choice_;
}

void SleepTimer::ChapterEnded() {
    const std::lock_guard<std::mutex> lock(lock_);
    ++chaptersEnded_;
}

bool SleepTimer::StopBeforeNextSentence() const {
    const std::lock_guard<std::mutex> lock(lock_);
    switch (choice_) {
    case SleepChoice::Off:
        return false;
    case SleepChoice::EndOfChapter:
    case SleepChoice::Chapters:
        // Only chapter ends counted since the last Set matter; Set zeroes the count.
        return chaptersEnded_ >= chaptersWanted_;
    default:
        return clock_() >= deadline_;
    }
}

} // namespace veltrane
