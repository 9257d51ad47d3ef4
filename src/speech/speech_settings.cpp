/*
 * Reads and writes the reading-aloud choices as "speech/…" keys of reader.ini in the data
 * directory. Loading takes each number through Stored, so a missing, non-numeric or out-of-range
 * value can never reach the voice, while saving writes every key and then flushes the file to
 * learn whether it was written.
 */
#include "speech/speech_settings.h"

#include <QSettings>
#include <QString>

#include <algorithm>

namespace veltrane {
namespace {

// The reader's own settings file, which the read-ahead setting shares.
QString IniPath(const std::string& dataDirectory) {
    return QString::fromStdString(dataDirectory + "/reader.ini");
}

// toInt leaves isNumber false for a missing or non-numeric value, which gives `fallback`; a number
// is clamped instead, so a stored pitch of 250 loads as 100 and "abc" loads as 50.
int Stored(const QSettings& ini, const QString& key, int fallback, int low, int high) {
    bool isNumber = false;
    const int value = ini.value(key).toInt(&isNumber);
    return isNumber ? std::clamp(value, low, high) : fallback;
}

constexpr int kMaxSleepChapters = 99;

} // namespace

SpeechSettings LoadSpeechSettings(const std::string& dataDirectory) {
    const QSettings ini(IniPath(dataDirectory), QSettings::IniFormat);
    SpeechSettings settings;
    settings.voice.speedPercent =
        Stored(ini, QStringLiteral("speech/speed"), 100, kMinSpeechSpeed, kMaxSpeechSpeed);
    settings.voice.pitch = Stored(ini, QStringLiteral("speech/pitch"), 50, 0, 100);
    const QString voice = ini.value(QStringLiteral("speech/voice")).toString();
    // An empty or overlong name keeps the default voice of SpeechVoiceSettings.
    if (!voice.isEmpty() && voice.size() < 64)
        settings.voice.voice = voice.toStdString();
    settings.sleep = SleepChoiceFromName(
        ini.value(QStringLiteral("speech/sleepTimer")).toString().toStdString());
    settings.sleepChapters =
        Stored(ini, QStringLiteral("speech/sleepChapters"), 2, 1, kMaxSleepChapters);
    return settings;
}

bool SaveSpeechSettings(const std::string& dataDirectory, const SpeechSettings& settings) {
    QSettings ini(IniPath(dataDirectory), QSettings::IniFormat);
    ini.setValue(QStringLiteral("speech/speed"), settings.voice.speedPercent);
    ini.setValue(QStringLiteral("speech/pitch"), settings.voice.pitch);
    ini.setValue(QStringLiteral("speech/voice"), QString::fromStdString(settings.voice.voice));
    ini.setValue(QStringLiteral("speech/sleepTimer"), SleepChoiceName(settings.sleep));
    ini.setValue(QStringLiteral("speech/sleepChapters"), settings.sleepChapters);
    // sync writes the file now, so status() reports a failed write to this caller instead of the
    // failure surfacing only when ini is destroyed.
    ini.sync();
    return ini.status() == QSettings::NoError;
}

} // namespace veltrane
