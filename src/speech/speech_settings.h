#pragma once
// The reading-aloud choices the reader keeps: speed, pitch, voice and the sleep timer's last
// choice. They go into reader.ini in the data directory, beside the other settings of the
// reader's own, never into db1.mdb; the file is written only when one is changed.

#include "speech/sleep_timer.h"
#include "speech/speech_engine.h"

#include <string>

namespace veltrane {

struct SpeechSettings {
    SpeechVoiceSettings voice;
    SleepChoice sleep = SleepChoice::Off;
    int sleepChapters = 2; // for SleepChoice::Chapters

    bool operator==(const SpeechSettings&) const = default;
};

// Each value brought into its range; the defaults for a missing file or value.
[[nodiscard]] SpeechSettings LoadSpeechSettings(const std::string& dataDirectory);
// False when the file could not be written.
[[nodiscard]] bool SaveSpeechSettings(const std::string& dataDirectory,
                                      const SpeechSettings& settings);

} // namespace veltrane
