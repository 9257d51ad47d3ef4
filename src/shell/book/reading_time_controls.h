#pragma once
// Reading time in the window: every key, click and wheel turn anywhere in the program tells the
// clock the reader is there, reading aloud keeps them there, and every few seconds the clock
// counts the book whose chapter is shown. "阅读统计…" on the shelf's context menu shows the
// figures.

#include "reading/book/reading_clock.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <string>

class QMenu;
class QWidget;

namespace veltrane {

class ChapterBrowser;
class Reader;
class ReadingStatsDialog;

inline constexpr std::chrono::milliseconds kReadingClockTick{5000};

class ReadingTimeControls : public QObject {
    Q_OBJECT
public:
    // `listening` says whether reading aloud runs.
    ReadingTimeControls(QWidget& window, QMenu& shelfMenu, ChapterBrowser& browser, Reader& reader,
                        const std::string& dataDirectory, std::function<bool()> listening);

    ReadingStatsDialog& OpenDialog();
    [[nodiscard]] ReadingClock& Clock() { return clock_; }
    // Counts the time since the last tick; runs every kReadingClockTick and before the figures
    // are shown.
    void Tick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    ChapterBrowser& browser_;
    Reader& reader_;
    std::function<bool()> listening_;
    ReadingClock clock_;
    QTimer tick_;
    ReadingStatsDialog* dialog_ = nullptr;
};

} // namespace veltrane
