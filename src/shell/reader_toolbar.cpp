/*
 * Builds the flat toolbar from the kButtons table. Each button becomes an action followed by a
 * separator, and every action and separator is stored in entries_, so an entry's number is its
 * position there. A triggered action emits EntryClicked with that number, and an event filter on
 * each button swallows tooltip events.
 */
#include "shell/reader_toolbar.h"

#include "shell/window_layout.h"

#include <QAction>
#include <QEvent>
#include <QIcon>

namespace veltrane {
namespace {

struct Button {
    ToolbarCommand command;
    const char* image;
    const char* text;
};

// The order matters. With one separator after each button, the n-th button (from 0) lands at entry
// 2n, which has to equal its ToolbarCommand value; for example, Settings is fifth, giving 2×4 = 8.
constexpr Button kButtons[] = {
    {ToolbarCommand::Bookshelf, ":/veltrane/bookshelf.svg", "我的书架"},
    {ToolbarCommand::AddToBookshelf, ":/veltrane/add-book.svg", "加入书架"},
    {ToolbarCommand::PreviousChapter, ":/veltrane/previous.svg", "上一章"},
    {ToolbarCommand::NextChapter, ":/veltrane/next.svg", "下一章"},
    {ToolbarCommand::Settings, ":/veltrane/settings.svg", "设置"},
};

} // namespace

ReaderToolbar::ReaderToolbar(QWidget* parent) : QToolBar(parent) {
    setObjectName(QStringLiteral("工具条1"));
    setMovable(false);
    setFloatable(false);
    setIconSize(layout::kToolbarIcon);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Tight enough for an image and a line of text above the reading area, which starts 56
    // pixels down.
    setContentsMargins(0, 0, 0, 0);

    setStyleSheet(
        QStringLiteral("QToolBar { border: 0px; padding: 0px; spacing: 2px; }"
                       "QToolButton { padding: 0px 2px; margin: 0px; font-size: 12px; }"));
    for (const Button& button : kButtons) {
        AddButton(button.command, QString::fromUtf8(button.image), QString::fromUtf8(button.text));
        AddSeparator();
    }
    // One more separator after the last button's own, so five buttons give 5×2+1 = 11 entries.
    AddSeparator();
}

// A number out of range gives null; odd numbers give separator actions.
QAction* ReaderToolbar::Entry(int entry) const {
    return entry >= 0 && entry < EntryCount() ? entries_[entry] : nullptr;
}

void ReaderToolbar::AddButton(ToolbarCommand command, const QString& image, const QString& text) {
    const int entry = EntryCount();
    // Holds only while buttons are added in command order, each followed by exactly one separator.
    Q_ASSERT(entry == static_cast<int>(command));
    QAction* action = addAction(QIcon(image), text);
    entries_.push_back(action);
    // Captures the entry number, not the command, so the signal carries the position in entries_.
    connect(action, &QAction::triggered, this, [this, entry] { emit EntryClicked(entry); });
    // The toolbar shows no tooltips.
    if (QWidget* button = widgetForAction(action)) {
        // When the action has no button widget, neither the filter nor the fixed height is set.
        button->installEventFilter(this);
        button->setFixedHeight(layout::kToolbarButtonHeight);
    }
}

void ReaderToolbar::AddSeparator() {
    entries_.push_back(addSeparator());
}

bool ReaderToolbar::eventFilter(QObject* watched, QEvent* event) {
    // Returning true consumes the ToolTip event so no tooltip appears; every other event goes on
    // to QToolBar.
    if (event->type() == QEvent::ToolTip)
        return true;
    return QToolBar::eventFilter(watched, event);
}

} // namespace veltrane
