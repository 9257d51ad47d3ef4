#pragma once
// The small bar over the chapter page while reading aloud: play or pause, stop, speed, voice and
// the sleep timer, and a line for what went wrong. It takes the window's palette, so it follows
// the theme, and every control has a name for screen readers.

#include "speech/sleep_timer.h"
#include "speech/speech_settings.h"

#include <QFrame>

#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace veltrane {

class SpeechBar : public QFrame {
    Q_OBJECT
public:
    explicit SpeechBar(QWidget* parent);

    // The voices offered, by the names the settings keep.
    void SetVoices(const std::vector<std::string>& voices);
    // Shows the choices without raising any signal.
    void ShowSettings(const SpeechSettings& settings);
    void ShowPlaying(bool playing);
    void ShowNotice(const QString& text);

    QPushButton& PlayPause() { return *playPause_; }
    QPushButton& StopButton() { return *stop_; }
    QComboBox& Speed() { return *speed_; }
    QComboBox& Voice() { return *voice_; }
    QComboBox& Sleep() { return *sleep_; }
    QSpinBox& SleepChapters() { return *sleepChapters_; }

signals:
    void PlayPauseClicked();
    void StopClicked();
    // The reader picked another speed, voice or timer; the bar's choices as they stand now.
    void SettingsChosen(const veltrane::SpeechSettings& settings);

private:
    [[nodiscard]] SpeechSettings Chosen() const;

    QPushButton* playPause_;
    QPushButton* stop_;
    QComboBox* speed_;
    QComboBox* voice_;
    QComboBox* sleep_;
    QSpinBox* sleepChapters_;
    QLabel* notice_;
};

} // namespace veltrane
