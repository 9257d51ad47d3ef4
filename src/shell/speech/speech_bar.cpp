/*
 * Builds the reading-aloud bar as one row of controls: the play/pause and stop buttons, combo
 * boxes for speed, voice and sleep timer, a chapter-count spin box and a notice label. Each
 * control gets an object name, an accessible name and an accessible description. Every user change
 * of speed, voice, timer or chapter count goes through one lambda, which shows the spin box only
 * for the Chapters choice and emits SettingsChosen with Chosen(), the controls read back into a
 * SpeechSettings. SetVoices and ShowSettings fill the controls from code under signal blockers.
 * SetVoices must run before ShowSettings, because ShowSettings can only select a voice that is
 * already listed.
 */
#include "shell/speech/speech_bar.h"

#include "text/codepage.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include <array>

namespace veltrane {
namespace {

// Each UI literal goes through Gb and then TextToQString, the same path for every label, name and
// description on the bar.
QString Ui(const char* utf8) {
    return TextToQString(Gb(utf8));
}

// These are speed percentages. Each one is kept as item data, and its label is the value over 100,
// so 125 shows as 1.25×.
constexpr std::array<int, 7> kSpeeds{50, 75, 100, 125, 150, 200, 300};

struct SleepItem {
    SleepChoice choice;
    const char* text;
};
// The enum is stored as an int in each item's data. Chosen casts it back, and ShowSettings finds
// the item with findData on that same int.
constexpr std::array<SleepItem, 7> kSleepItems{{
    {SleepChoice::Off, "不定时"},
    {SleepChoice::Minutes15, "15 分钟"},
    {SleepChoice::Minutes30, "30 分钟"},
    {SleepChoice::Minutes60, "60 分钟"},
    {SleepChoice::Minutes90, "90 分钟"},
    {SleepChoice::EndOfChapter, "本章结束"},
    {SleepChoice::Chapters, "读完几章"},
}};

// The object name and the accessible name are the same text; the description is read out
// separately.
void Name(QWidget* control, const char* name, const char* description) {
    control->setObjectName(Ui(name));
    control->setAccessibleName(Ui(name));
    control->setAccessibleDescription(Ui(description));
}

} // namespace

SpeechBar::SpeechBar(QWidget* parent)
    : QFrame(parent), playPause_(new QPushButton(this)), stop_(new QPushButton(Ui("停止"), this)),
      speed_(new QComboBox(this)), voice_(new QComboBox(this)), sleep_(new QComboBox(this)),
      sleepChapters_(new QSpinBox(this)), notice_(new QLabel(this)) {
    setObjectName(Ui("朗读栏"));
    setAccessibleName(Ui("朗读栏"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true); // the palette's window colour: the theme's
    Name(playPause_, "朗读播放", "开始或暂停朗读");
    Name(stop_, "朗读停止", "停止朗读");
    Name(speed_, "朗读速度", "朗读的快慢");
    Name(voice_, "朗读语音", "朗读用的语音");
    Name(sleep_, "朗读定时", "到时在一句读完后停止");
    Name(sleepChapters_, "定时章数", "读完几章后停止");
    Name(notice_, "朗读提示", "朗读的提示");
    for (int speed : kSpeeds)
        speed_->addItem(QStringLiteral("%1×").arg(speed / 100.0), speed);
    for (const SleepItem& item : kSleepItems)
        sleep_->addItem(Ui(item.text), static_cast<int>(item.choice));
    sleepChapters_->setRange(1, 99);
    sleepChapters_->setSuffix(Ui(" 章"));
    // This gives the button its text before anything plays.
    ShowPlaying(false);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    for (QWidget* w : std::initializer_list<QWidget*>{playPause_, stop_, speed_, voice_, sleep_,
                                                      sleepChapters_, notice_})
        row->addWidget(w);
    row->addStretch();

    connect(playPause_, &QPushButton::clicked, this, &SpeechBar::PlayPauseClicked);
    connect(stop_, &QPushButton::clicked, this, &SpeechBar::StopClicked);
    // The lambda is connected to `activated`, which only a user's pick raises. The spin box's
    // valueChanged also fires on setValue, which is why ShowSettings blocks it.
    const auto chosen = [this] {
        sleepChapters_->setVisible(Chosen().sleep == SleepChoice::Chapters);
        emit SettingsChosen(Chosen());
    };
    connect(speed_, &QComboBox::activated, this, chosen);
    connect(voice_, &QComboBox::activated, this, chosen);
    connect(sleep_, &QComboBox::activated, this, chosen);
    connect(sleepChapters_, &QSpinBox::valueChanged, this, chosen);
}

void SpeechBar::SetVoices(const std::vector<std::string>& voices) {
    // The blocker keeps every signal of the voice box from reaching listeners while it is emptied
    // and refilled.
    const QSignalBlocker blocker(voice_);
    voice_->clear();
    for (const std::string& voice : voices)
        voice_->addItem(QString::fromStdString(voice), QString::fromStdString(voice));
}

void SpeechBar::ShowSettings(const SpeechSettings& settings) {
    const QSignalBlocker a(speed_), b(voice_), c(sleep_), d(sleepChapters_);
    // The closest listed speed wins, and a tie keeps the earlier item because the comparison is
    // strict. For example, 110 gives 100 (distance 10 against 15), and 175 gives 150 (25 against
    // 25).
    int nearest = 0;
    for (int i = 0; i < speed_->count(); ++i)
        if (std::abs(speed_->itemData(i).toInt() - settings.voice.speedPercent) <
            std::abs(speed_->itemData(nearest).toInt() - settings.voice.speedPercent))
            nearest = i;
    speed_->setCurrentIndex(nearest);
    const int voice = voice_->findData(QString::fromStdString(settings.voice.voice));
    // A voice that is not in the list falls back to the first voice offered.
    voice_->setCurrentIndex(voice >= 0 ? voice : 0);
    // findData answers -1 for an unknown choice, and max turns that into index 0, Off.
    sleep_->setCurrentIndex(std::max(0, sleep_->findData(static_cast<int>(settings.sleep))));
    sleepChapters_->setValue(settings.sleepChapters);
    sleepChapters_->setVisible(settings.sleep == SleepChoice::Chapters);
}

void SpeechBar::ShowPlaying(bool playing) {
    playPause_->setText(Ui(playing ? "暂停" : "播放"));
}

void SpeechBar::ShowNotice(const QString& text) {
    notice_->setText(text);
}

SpeechSettings SpeechBar::Chosen() const {
    SpeechSettings settings;
    settings.voice.speedPercent = speed_->currentData().toInt();
    settings.voice.voice = voice_->currentData().toString().toStdString();
    // An empty combo box, or an item with empty data, falls back to the name "cmn".
    if (settings.voice.voice.empty())
        settings.voice.voice = "cmn";
    settings.sleep = static_cast<SleepChoice>(sleep_->currentData().toInt());
    settings.sleepChapters = sleepChapters_->value();
    return settings;
}

} // namespace veltrane
