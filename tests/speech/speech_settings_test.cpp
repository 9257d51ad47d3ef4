// The reading-aloud settings in reader.ini, beside the reader's other own settings.

#include "speech/speech_settings.h"
#include "support/temp_dir.h"

#include <QSettings>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace veltrane::test {
namespace {

// An empty directory with no reader.ini. Loading returns default-constructed settings and must
// create neither reader.ini nor db1.mdb.
TEST(SpeechSettings, NoFileGivesTheDefaultsAndWritesNothing) {
    TempDir dir;
    EXPECT_EQ(LoadSpeechSettings(dir.Path().string()), SpeechSettings{});
    EXPECT_FALSE(std::filesystem::exists(dir.File("reader.ini")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("db1.mdb")));
}

TEST(SpeechSettings, KeptValuesComeBackAndOtherSettingsStay) {
    TempDir dir;
    {
        QSettings ini(QString::fromStdString(dir.File("reader.ini")), QSettings::IniFormat);
        ini.setValue("reading/readAheadChapters", 5);
    }
    SpeechSettings settings;
    settings.voice = {150, 70, "yue"};
    settings.sleep = SleepChoice::Chapters;
    settings.sleepChapters = 4;
    // Saving must leave the existing reading/readAheadChapters value in place. Loading must give
    // back every field that was saved.
    ASSERT_TRUE(SaveSpeechSettings(dir.Path().string(), settings));
    EXPECT_EQ(LoadSpeechSettings(dir.Path().string()), settings);
    const QSettings ini(QString::fromStdString(dir.File("reader.ini")), QSettings::IniFormat);
    EXPECT_EQ(ini.value("reading/readAheadChapters").toInt(), 5);
    EXPECT_FALSE(std::filesystem::exists(dir.File("db1.mdb")));
}

TEST(SpeechSettings, ValuesOutOfRangeOrGarbledAreBroughtBack) {
    TempDir dir;
    // Each entry is bad in its own way: a speed far too high, a negative pitch, an empty voice, an
    // unknown timer name and a non-numeric chapter count.
    std::ofstream(dir.File("reader.ini")) << "[speech]\nspeed=9999\npitch=-4\nvoice=\n"
                                             "sleepTimer=forever\nsleepChapters=abc\n";
    const SpeechSettings settings = LoadSpeechSettings(dir.Path().string());
    // The speed is clamped to kMaxSpeechSpeed. Pitch -4 becomes 0. The empty voice becomes "cmn",
    // the unknown timer Off, and the unreadable count 2.
    EXPECT_EQ(settings.voice.speedPercent, kMaxSpeechSpeed);
    EXPECT_EQ(settings.voice.pitch, 0);
    EXPECT_EQ(settings.voice.voice, "cmn");
    EXPECT_EQ(settings.sleep, SleepChoice::Off);
    EXPECT_EQ(settings.sleepChapters, 2);
}

} // namespace
} // namespace veltrane::test
