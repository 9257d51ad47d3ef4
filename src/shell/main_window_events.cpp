// The window's own events: size changes, first activation, toolbar commands, the book name's
// key releases and the close.
#include "shell/main_window.h"

#include "reading/search/all_sites_search.h"

#include "reading/reader.h"
#include "shell/arrow_key_hook.h"
#include "shell/reader_toolbar.h"
#include "shell/reading_area.h"
#include "shell/search/book_name_edit.h"
#include "shell/shelf/download_strip.h"
#include "shell/widgets/choice_box.h"
#include "web/http_fetch.h"
#include "web/pending_events.h"

#include <QCloseEvent>
#include <QScreen>
#include <QTimer>
#include <filesystem>
#include <system_error>

namespace veltrane {
namespace {

// Maximized, minimized or full screen: the window system sets the size, not the fixed frame.
bool IsSizedBySystem(Qt::WindowStates state) {
    return state.testAnyFlags(Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen);
}

} // namespace

void MainWindow::OnToolbarCommand(int entry) {
    switch (static_cast<ToolbarCommand>(entry)) {
    case ToolbarCommand::Bookshelf:
        if (IsPanelVisible(Panel::Bookshelf)) {
            reader_->RefreshBookshelf();
            SetPanelVisible(Panel::Bookshelf, false);
        } else {
            SetPanelVisible(Panel::Bookshelf, true);
        }
        break;
    case ToolbarCommand::AddToBookshelf:
        reader_->AddToBookshelf();
        break;
    case ToolbarCommand::PreviousChapter:
        reader_->PreviousChapter();
        break;
    case ToolbarCommand::NextChapter:
        reader_->NextChapter();
        break;
    case ToolbarCommand::Settings:
        SetPanelVisible(Panel::Settings, !IsPanelVisible(Panel::Settings));
        break;
    default:
        break;
    }
}

void MainWindow::OnBookNameKeyUp(int keyCode) {
    // The search starts on the release of Enter, not on its press.
    if (keyCode == kEnterKeyCode)
        Search();
}

// While a book downloads, its strip takes the bottom of the reading area's room.
void MainWindow::LayoutReadingArea() {
    const QRect outer = frameGeometry();
    const int strip = downloadStrip_->isHidden() ? 0 : layout::kDownloadStripHeight;
    readingArea_->LayoutReadingArea(outer.width(), outer.height() - strip);
    downloadStrip_->setGeometry(readingArea_->x(), readingArea_->geometry().bottom() + 1,
                                readingArea_->width(), layout::kDownloadStripHeight);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    toolbar_->resize(width(), toolbar_->height());
    LayoutReadingArea();
    if (readingFullScreen_)
        FitReadingFullScreen();
    KeepFixedFrame();
}

// The frame cannot be dragged to another size: outside maximize and minimize, a size the user
// dragged to goes back to the window's own size. Maximize and restore still work. The size is
// put back once the sizes have stopped changing, since a window manager ignores the program's
// own resizing while the user still drags the frame. A window system that imposes the same other
// size again and again (a tiling one) is given its way rather than fought with.
void MainWindow::KeepFixedFrame() {
    if (IsSizedBySystem(windowState()))
        return;
    if (!normalSize_.isValid() || size() == normalSize_)
        return;
    fixedFrameTimer_->start();
}

void MainWindow::RestoreFixedFrame() {
    constexpr int kTriesBeforeGivingWay = 3;
    if (IsSizedBySystem(windowState()) || size() == normalSize_)
        return;
    if (size() == imposedSize_) {
        if (++undoTries_ >= kTriesBeforeGivingWay)
            return;
    } else {
        imposedSize_ = size();
        undoTries_ = 1;
    }
    resize(normalSize_);
}

// The outer size is fixed, frame included; the frame's thickness is known only once the window
// system has framed the window, so this runs again after the first show. It also centres the
// window on its screen.
void MainWindow::ApplyDesignSize() {
    const QSize frame = frameGeometry().size() - geometry().size();
    normalSize_ = layout::kWindowOuter - frame;
    resize(normalSize_);
    if (const QScreen* s = screen()) {
        const QRect area = s->availableGeometry();
        move(area.center() - QPoint(kWindowOuterWidth / 2, kWindowOuterHeight / 2));
    }
}

// A window manager frames the window some time after it is shown, and only then is the frame's
// thickness known; the first move or activation after that fits the outer size to the frame once.
// Without it the frame would come on top of the design size and leave a strip below the reading
// area.
void MainWindow::FitFrameOnce() {
    if (frameFitted_ || IsSizedBySystem(windowState()))
        return;
    const QSize frame = frameGeometry().size() - geometry().size();
    if (frame.width() <= 0 && frame.height() <= 0)
        return; // not framed yet, or a window system without frames
    frameFitted_ = true;
    if (frameGeometry().size() != layout::kWindowOuter)
        ApplyDesignSize();
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shownOnce_)
        return;
    shownOnce_ = true;
    QTimer::singleShot(0, this, [this] {
        if (!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
            ApplyDesignSize();
        // A window system that never activates the window still gets the shelf filled.
        if (!activatedOnce_)
            OnFirstActivation();
    });
}

bool MainWindow::event(QEvent* event) {
    if (event->type() == QEvent::Move || event->type() == QEvent::WindowActivate)
        FitFrameOnce();
    if (event->type() == QEvent::WindowActivate && !activatedOnce_)
        OnFirstActivation();
    return QWidget::event(event);
}

void MainWindow::OnFirstActivation() {
    activatedOnce_ = true;
    reader_->RefreshBookshelf();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The place in the chapter as the view last told it, before anything else changes.
    reader_->KeepPlace();
    OnMainWindowCloseQuery();
    // What is still being fetched belongs to a window that is going: stop it now instead of
    // keeping the process alive until the downloads time out and rewriting the page file.
    allSites_->Stop();
    reader_->AbandonRunningWorkflows();
    AbandonRunningFetches();
    event->accept(); // the close is never refused
}

void MainWindow::OnMainWindowCloseQuery() {
    std::error_code ignored;
    std::filesystem::remove(chapterFile_, ignored);
    reader_->OfferShelvingOnClose();
}

void MainWindow::OnMainWindowDestroyed() {
    hook_->Remove();
    SetPendingEventsHook({});
}

void MainWindow::Search() {
    if (reader_->AllSitesChosen()) {
        allSites_->Search();
        return;
    }
    allSites_->LetGoOfResults();
    reader_->SearchBooks();
}

} // namespace veltrane
