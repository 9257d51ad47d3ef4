#include "shell/reading_keys.h"

#include "shell/book/chapter_browser.h"

#include <QCoreApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <utility>

namespace veltrane {
namespace {

bool IsPageDown(const QKeyEvent& key) {
    return key.key() == Qt::Key_PageDown ||
           (key.key() == Qt::Key_Space && key.modifiers() == Qt::NoModifier);
}

bool IsPageUp(const QKeyEvent& key) {
    return key.key() == Qt::Key_PageUp ||
           (key.key() == Qt::Key_Space && key.modifiers() == Qt::ShiftModifier);
}

} // namespace

ReadingKeys::ReadingKeys(QWidget& window, ChapterBrowser& browser, Actions actions)
    : window_(window), browser_(browser), actions_(std::move(actions)) {
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

ReadingKeys::~ReadingKeys() {
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

bool ReadingKeys::eventFilter(QObject* watched, QEvent* event) {
    // Only presses from the input queue to a widget of the main window itself: its dialogs and
    // message boxes keep their own keys, and the view's hand-back of keys it left alone is no
    // new press.
    if (event->type() != QEvent::KeyPress || !event->spontaneous() || !watched->isWidgetType())
        return false;
    auto& receiver = static_cast<QWidget&>(*watched);
    if (receiver.window() != &window_)
        return false;
    return Act(static_cast<const QKeyEvent&>(*event), receiver);
}

bool ReadingKeys::Act(const QKeyEvent& key, QWidget& receiver) {
    if (key.key() == Qt::Key_F11 && key.modifiers() == Qt::NoModifier) {
        actions_.toggleFullScreen();
        return true;
    }
    if (key.key() == Qt::Key_Escape && key.modifiers() == Qt::NoModifier)
        return actions_.escape();
    if (key.matches(QKeySequence::Find)) {
        OpenFindBox();
        return true;
    }
    // Only a chapter turns over: not the start page.
    if (!InBrowser(receiver) || !browser_.url().isLocalFile())
        return false;
    if (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab) {
        const bool back = key.key() == Qt::Key_Backtab || key.modifiers() & Qt::ShiftModifier;
        return LeaveBrowser(!back);
    }
    if (IsPageDown(key)) {
        ScrollOrTurn(true);
        return true;
    }
    if (IsPageUp(key)) {
        ScrollOrTurn(false);
        return true;
    }
    return false;
}

// The page is asked where it stands, in the application's world (the page's own scripts are
// off): short of the edge it scrolls by most of a screen, keeping a line in sight; at the edge
// the chapter turns. The answer comes back from the event loop, as a click would.
void ReadingKeys::ScrollOrTurn(bool down) {
    const QString script =
        down ? QStringLiteral("(function () { var e = document.scrollingElement;"
                              " if (!e || e.scrollTop + innerHeight + 2 >= e.scrollHeight)"
                              " return true; scrollBy(0, innerHeight * 0.9); return false; })()")
             : QStringLiteral("(function () { var e = document.scrollingElement;"
                              " if (!e || e.scrollTop <= 2) return true;"
                              " scrollBy(0, -innerHeight * 0.9); return false; })()");
    const QPointer<ReadingKeys> self(this);
    browser_.page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                   [self, down](const QVariant& atEdge) {
                                       if (!self || !atEdge.toBool())
                                           return;
                                       if (down)
                                           self->actions_.nextChapter();
                                       else
                                           self->actions_.previousChapter();
                                   });
}

// The page would walk its own content with Tab; the reader's Tab goes on to the window's next
// control, so the keyboard never stays caught in the chapter.
bool ReadingKeys::LeaveBrowser(bool forward) {
    QWidget* next = &browser_;
    do {
        next = forward ? next->nextInFocusChain() : next->previousInFocusChain();
        if (next != &browser_ && !browser_.isAncestorOf(next) && next->isVisible() &&
            next->isEnabled() && (next->focusPolicy() & Qt::TabFocus))
            break;
    } while (next != &browser_);
    if (next == &browser_)
        return false;
    next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool ReadingKeys::InBrowser(const QWidget& receiver) const {
    return &receiver == &browser_ || browser_.isAncestorOf(&receiver);
}

QInputDialog* ReadingKeys::FindBox() const {
    return findBox_;
}

// Not modal: the page stays readable while the words are typed, and each search starts at the
// match after the last one.
void ReadingKeys::OpenFindBox() {
    if (!findBox_) {
        findBox_ = new QInputDialog(&window_);
        findBox_->setObjectName(QStringLiteral("对话框查找"));
        findBox_->setWindowTitle(QStringLiteral("查找"));
        findBox_->setLabelText(QStringLiteral("在本章中查找："));
        findBox_->setAccessibleName(QStringLiteral("在本章中查找"));
        findBox_->setAttribute(Qt::WA_DeleteOnClose);
        connect(findBox_, &QInputDialog::textValueSelected, &browser_,
                [this](const QString& text) { browser_.findText(text); });
    }
    findBox_->show();
    findBox_->raise();
    findBox_->activateWindow();
}

} // namespace veltrane
