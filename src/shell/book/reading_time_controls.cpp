/*
 * Ties reading time to the window. An application-wide event filter tells the ReadingClock about
 * every key, click and wheel turn. A repeating timer calls Tick every kReadingClockTick to say
 * whether reading aloud runs and which book's chapter page is shown. The shelf menu entry opens
 * the statistics dialog over the clock's store; the dialog is made on first use and reused after
 * that.
 */
#include "shell/book/reading_time_controls.h"

#include "reading/reader.h"
#include "shell/book/chapter_browser.h"
#include "shell/book/reading_stats_dialog.h"
#include "store/data_files.h"
#include "text/codepage.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QEvent>
#include <QMenu>

namespace veltrane {

ReadingTimeControls::ReadingTimeControls(QWidget& window, QMenu& shelfMenu, ChapterBrowser& browser,
                                         Reader& reader, const std::string& dataDirectory,
                                         std::function<bool()> listening)
    : QObject(&window), window_(window), browser_(browser), reader_(reader),
      listening_(std::move(listening)), clock_(dataDirectory + "/" + kReadingTimeFile) {
    QAction* entry = shelfMenu.addAction(QStringLiteral("阅读统计…"));
    entry->setObjectName(QStringLiteral("菜单阅读统计"));
    connect(entry, &QAction::triggered, this, [this] { OpenDialog(); });
    // Installed on the application, so input to any widget, dialogs included, passes through
    // eventFilter before it reaches its target.
    qApp->installEventFilter(this);
    tick_.setInterval(kReadingClockTick);
    connect(&tick_, &QTimer::timeout, this, &ReadingTimeControls::Tick);
    tick_.start();
}

bool ReadingTimeControls::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
        clock_.NoteInput();
        break;
    default:
        break;
    }
    // Only observes: handing the event on to the base class lets it reach its target unchanged.
    return QObject::eventFilter(watched, event);
}

// Only a chapter page counts: the start page is no book.
void ReadingTimeControls::Tick() {
    // An empty function counts as not reading aloud.
    clock_.SetListening(listening_ && listening_());
    const ReadingSession& session = reader_.Session();
    std::optional<TimedBook> shown;
    // Only a local-file page with a named book counts. The session's GB18030 names are converted
    // to UTF-8 for the clock; otherwise the clock is told that no book is shown.
    if (browser_.url().isLocalFile() && !session.CurrentBookName.empty())
        shown =
            TimedBook{Gb18030ToUtf8(session.CurrentBookName), Gb18030ToUtf8(session.CurrentAuthor)};
    clock_.Tick(shown);
}

ReadingStatsDialog& ReadingTimeControls::OpenDialog() {
    Tick(); // what was read until now counts in what is shown
    // Made on first use and parented to the window, which then deletes it; later calls refill and
    // raise the same dialog.
    if (!dialog_)
        dialog_ = new ReadingStatsDialog(&window_);
    dialog_->Show(clock_.Store(), QDate::currentDate());
    dialog_->show();
    dialog_->raise();
    dialog_->activateWindow();
    return *dialog_;
}

} // namespace veltrane
