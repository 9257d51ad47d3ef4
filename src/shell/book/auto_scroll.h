#pragma once
// Auto-scroll: the chapter page moves up by itself at the reader's speed in lines a minute, and
// on into the next chapter once the last screen of one has been read. Any key, click or wheel
// turn pauses it; it goes on 3 s after the last of them. Ctrl+Shift+A turns it on and off, and so
// does the settings panel's context menu, which also holds the speed (kept in reader.ini).

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <string>

class QAction;
class QWidget;

namespace veltrane {

class ChapterBrowser;
class Reader;

// How long after the last input auto-scroll goes on.
inline constexpr std::chrono::milliseconds kAutoScrollResume{3000};

class AutoScroll : public QObject {
    Q_OBJECT
public:
    AutoScroll(QWidget& window, QWidget& settingsPanel, ChapterBrowser& browser, Reader& reader,
               std::string dataDirectory);

    void SetOn(bool on);
    [[nodiscard]] bool IsOn() const { return on_; }
    // On, but held by the reader's input until the resume time has passed.
    [[nodiscard]] bool IsPaused() const { return paused_; }
    [[nodiscard]] int LinesPerMinute() const { return linesPerMinute_; }
    void SetLinesPerMinute(int lines);
    [[nodiscard]] QAction& Toggle() { return *toggle_; }

signals:
    void Paused();
    void Resumed();
    // The page reached the end of the chapter's text and the next chapter was asked for.
    void WentOn(int chapter);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Tick();
    void Resume();
    void GoOn();
    void AddMenu(QWidget& settingsPanel);

    ChapterBrowser& browser_;
    Reader& reader_;
    std::string dataDirectory_;
    QAction* toggle_ = nullptr;
    QTimer tick_;
    QTimer resume_;
    QElapsedTimer sinceTick_;
    int linesPerMinute_;
    bool on_ = false;
    bool paused_ = false;
    bool waitingForChapter_ = false;
};

} // namespace veltrane
