/*
 * Plays the feed through Qt Multimedia's QAudioSink, which pulls 16-bit mono samples from a
 * read-only device over the feed. Start stops any previous playback, checks the default output
 * device and the format, then opens the device and starts the sink on it. A failed start leaves a
 * message for Problem. PlayedSamples turns the sink's processed time into samples at the rate
 * given to Start.
 */
#include "speech/sound_server_output.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

namespace veltrane {
namespace {

// The feed as a device the sink reads from.
class FeedDevice final : public QIODevice {
public:
    explicit FeedDevice(SpeechFeed& feed) : feed_(feed) {}

    [[nodiscard]] bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        // Bytes become whole samples; an odd trailing byte of the buffer is left unused.
        const std::size_t samples = static_cast<std::size_t>(maxSize) / sizeof(std::int16_t);
        // Silence while the next sentence is on its way keeps the sink running; once the run has
        // ended the sink is given nothing and goes idle.
        const std::size_t n = feed_.Read(reinterpret_cast<std::int16_t*>(data), samples, true);
        return static_cast<qint64>(n * sizeof(std::int16_t));
    }
    // The device is read only: any write is refused with -1.
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    SpeechFeed& feed_;
};

} // namespace

SoundServerOutput::SoundServerOutput(QObject* parent) : QObject(parent) {}

SoundServerOutput::~SoundServerOutput() {
    Stop();
}

bool SoundServerOutput::Start(SpeechFeed& feed, int sampleRate) {
    Stop();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        // Left for Problem; the same message is kept until a later start succeeds and clears it.
        problem_ = QStringLiteral("没有可用的声音输出设备，无法朗读。");
        return false;
    }
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format)) {
        problem_ = QStringLiteral("声音输出设备不支持朗读的声音格式。");
        return false;
    }
    sampleRate_ = sampleRate;
    device_ = std::make_unique<FeedDevice>(feed);
    // Opened before the sink starts, since the sink reads from it straight away.
    device_->open(QIODevice::ReadOnly);
    sink_ = std::make_unique<QAudioSink>(device, format);
    sink_->start(device_.get());
    if (sink_->error() != QAudio::NoError) {
        problem_ = QStringLiteral("声音输出设备无法打开，无法朗读。");
        // Stop tears down the sink and device just made, so a failed start leaves nothing pulling
        // from the feed.
        Stop();
        return false;
    }
    problem_.clear();
    return true;
}

void SoundServerOutput::Pause() {
    if (sink_)
        sink_->suspend();
}

void SoundServerOutput::Resume() {
    if (sink_)
        sink_->resume();
}

void SoundServerOutput::Stop() {
    if (sink_)
        sink_->stop();
    // The sink is stopped and destroyed before the device it reads from.
    sink_.reset();
    device_.reset();
}

std::int64_t SoundServerOutput::PlayedSamples() const {
    if (!sink_)
        return 0;
    // 1,500,000 µs processed at 22050 Hz is 1,500,000 * 22050 / 1,000,000 = 33075 samples.
    return sink_->processedUSecs() * sampleRate_ / 1000000;
}

} // namespace veltrane
