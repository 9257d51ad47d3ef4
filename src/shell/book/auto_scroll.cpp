#include "shell/book/auto_scroll.h"

#include "reading/preferences/reader_ini.h"
#include "reading/reader.h"
#include "shell/book/chapter_browser.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QShortcut>
#include <QSpinBox>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWidgetAction>

#include <algorithm>

namespace veltrane {
namespace {

constexpr std::chrono::milliseconds kTick{40};

// Moves the page by `lines` of its own line height, keeping the fraction of a pixel for the next
// step, so slow speeds move at all. Past the end, the lines are counted on until a whole screen
// has gone by, the time the reader needs for the last screen; then it answers true.
QString ScrollScript(double lines) {
    return QStringLiteral(
               "(function (lines) {"
               " var e = document.querySelector('#content p') || document.body;"
               " var s = getComputedStyle(e);"
               " var h = parseFloat(s.lineHeight);"
               " if (!(h > 0)) h = (parseFloat(s.fontSize) || 16) * 1.5;"
               " var d = document.documentElement;"
               " if (window.scrollY + window.innerHeight >= d.scrollHeight - 1) {"
               "  window.__autoScrollPast = (window.__autoScrollPast || 0) + lines * h;"
               "  return window.__autoScrollPast >= window.innerHeight;"
               " }"
               " window.__autoScrollRest = (window.__autoScrollRest || 0) + lines * h;"
               " var step = Math.floor(window.__autoScrollRest);"
               " if (step > 0) { window.scrollBy(0, step); window.__autoScrollRest -= step; }"
               " return false;"
               "})(%1)")
        .arg(lines, 0, 'f', 6);
}

bool IsInput(QEvent::Type type) {
    return type == QEvent::KeyPress || type == QEvent::MouseButtonPress ||
           type == QEvent::MouseButtonDblClick || type == QEvent::Wheel;
}

} // namespace

AutoScroll::AutoScroll(QWidget& window, QWidget& settingsPanel, ChapterBrowser& browser,
                       Reader& reader, std::string dataDirectory)
    : QObject(&window), browser_(browser), reader_(reader),
      dataDirectory_(std::move(dataDirectory)),
      linesPerMinute_(ReaderIni(dataDirectory_).AutoScrollLinesPerMinute()) {
    toggle_ = new QAction(QStringLiteral("自动滚屏"), this);
    toggle_->setObjectName(QStringLiteral("菜单自动滚屏"));
    toggle_->setCheckable(true);
    toggle_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    toggle_->setShortcutContext(Qt::WindowShortcut);
    window.addAction(toggle_);
    connect(toggle_, &QAction::triggered, this, &AutoScroll::SetOn);
    tick_.setInterval(kTick);
    connect(&tick_, &QTimer::timeout, this, &AutoScroll::Tick);
    resume_.setSingleShot(true);
    resume_.setInterval(kAutoScrollResume);
    connect(&resume_, &QTimer::timeout, this, &AutoScroll::Resume);
    connect(&browser_, &QWebEngineView::loadFinished, this, [this] {
        waitingForChapter_ = false;
        sinceTick_.restart();
    });
    AddMenu(settingsPanel);
}

// The settings panel's places are all taken: its context menu holds the switch and the speed.
void AutoScroll::AddMenu(QWidget& settingsPanel) {
    auto* menu = new QMenu(&settingsPanel);
    menu->setObjectName(QStringLiteral("菜单设置"));
    menu->addAction(toggle_);
    auto* speedRow = new QWidget(menu);
    auto* layout = new QHBoxLayout(speedRow);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->addWidget(new QLabel(QStringLiteral("滚屏速度："), speedRow));
    auto* speed = new QSpinBox(speedRow);
    speed->setObjectName(QStringLiteral("数值框滚屏速度"));
    speed->setRange(1, kMaxAutoScrollLines);
    speed->setSuffix(QStringLiteral(" 行/分钟"));
    speed->setValue(linesPerMinute_);
    layout->addWidget(speed);
    auto* speedAction = new QWidgetAction(menu);
    speedAction->setDefaultWidget(speedRow);
    menu->addAction(speedAction);
    connect(speed, &QSpinBox::valueChanged, this, &AutoScroll::SetLinesPerMinute);
    settingsPanel.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(
        &settingsPanel, &QWidget::customContextMenuRequested, menu,
        [menu, &settingsPanel](const QPoint& at) { menu->popup(settingsPanel.mapToGlobal(at)); });
}

void AutoScroll::SetOn(bool on) {
    on_ = on;
    paused_ = false;
    waitingForChapter_ = false;
    resume_.stop();
    toggle_->setChecked(on);
    if (on) {
        qApp->installEventFilter(this);
        sinceTick_.start();
        tick_.start();
    } else {
        qApp->removeEventFilter(this);
        tick_.stop();
    }
}

void AutoScroll::SetLinesPerMinute(int lines) {
    linesPerMinute_ = std::clamp(lines, 1, kMaxAutoScrollLines);
    (void)ReaderIni(dataDirectory_).SetAutoScrollLinesPerMinute(linesPerMinute_);
}

// Any input holds the page still; the last of it decides when it goes on. The key or click that
// turns auto-scroll off arrives here first and is harmless: SetOn(false) follows.
bool AutoScroll::eventFilter(QObject* watched, QEvent* event) {
    if (on_ && IsInput(event->type())) {
        if (!paused_) {
            paused_ = true;
            emit Paused();
        }
        resume_.start();
    }
    return QObject::eventFilter(watched, event);
}

void AutoScroll::Resume() {
    paused_ = false;
    sinceTick_.restart();
    emit Resumed();
}

void AutoScroll::Tick() {
    const qint64 elapsed = sinceTick_.restart();
    if (paused_ || waitingForChapter_ || !browser_.url().isLocalFile())
        return;
    const double lines = linesPerMinute_ * static_cast<double>(elapsed) / 60000.0;
    browser_.page()->runJavaScript(ScrollScript(lines), QWebEngineScript::ApplicationWorld,
                                   [this](const QVariant& atEnd) {
                                       if (on_ && !paused_ && atEnd.toBool())
                                           GoOn();
                                   });
}

// The end of the book stops auto-scroll rather than showing the last chapter's boundary message.
void AutoScroll::GoOn() {
    if (waitingForChapter_)
        return;
    const ReadingSession& session = reader_.Session();
    const int next = session.CurrentChapterIndex + 1;
    if (next >= static_cast<int>(session.Catalogue.entries.size())) {
        SetOn(false);
        return;
    }
    waitingForChapter_ = true;
    reader_.NextChapter();
    emit WentOn(next);
}

} // namespace veltrane
