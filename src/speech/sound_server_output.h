#pragma once
// The voice played through the desktop's sound server with Qt Multimedia (QAudioSink, pulling
// from the feed). Pulling never blocks: the feed answers with what it has, and silence while the
// next sentence is still being made.

#include "speech/speech_output.h"

#include <QIODevice>
#include <QObject>

#include <memory>

class QAudioSink;

namespace veltrane {

class SoundServerOutput final : public QObject, public SpeechOutput {
    Q_OBJECT
public:
    explicit SoundServerOutput(QObject* parent = nullptr);
    ~SoundServerOutput() override;

    [[nodiscard]] bool Start(SpeechFeed& feed, int sampleRate) override;
    void Pause() override;
    void Resume() override;
    void Stop() override;
    [[nodiscard]] std::int64_t PlayedSamples() const override;
    [[nodiscard]] QString Problem() const override { return problem_; }

private:
    std::unique_ptr<QAudioSink> sink_;
    std::unique_ptr<QIODevice> device_;
    int sampleRate_ = 0;
    QString problem_;
};

} // namespace veltrane
