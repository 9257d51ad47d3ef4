#include "shell/reader_toolbar.h"

#include <QAction>
#include <QEvent>
#include <QIcon>

namespace veltrane {
namespace {
constexpr int kButtonHeight = 48;
} // namespace

ReaderToolbar::ReaderToolbar(QWidget* parent) : QToolBar(parent) {
    setObjectName(QStringLiteral("工具条1"));
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(32, 32));
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Tight enough for an image and a line of text above the reading area, which starts 56
    // pixels down.
    setContentsMargins(0, 0, 0, 0);

    setStyleSheet(
        QStringLiteral("QToolBar { border: 0px; padding: 0px; spacing: 2px; }"
                       "QToolButton { padding: 0px 2px; margin: 0px; font-size: 12px; }"));
    AddButton(QStringLiteral(":/veltrane/bookshelf.svg"), QStringLiteral("我的书架"));
    AddSeparator();
    AddButton(QStringLiteral(":/veltrane/add-book.svg"), QStringLiteral("加入书架"));
    AddSeparator();
    AddButton(QStringLiteral(":/veltrane/previous.svg"), QStringLiteral("上一章"));
    AddSeparator();
    AddButton(QStringLiteral(":/veltrane/next.svg"), QStringLiteral("下一章"));
    AddSeparator();
    AddButton(QStringLiteral(":/veltrane/settings.svg"), QStringLiteral("设置"));
    AddSeparator();
    AddSeparator();
}

QAction* ReaderToolbar::Entry(int entry) const {
    return entry >= 0 && entry < EntryCount() ? entries_[entry] : nullptr;
}

void ReaderToolbar::AddButton(const QString& image, const QString& text) {
    const int entry = EntryCount();
    QAction* action = addAction(QIcon(image), text);
    entries_.push_back(action);
    connect(action, &QAction::triggered, this, [this, entry] { emit EntryClicked(entry); });
    // The toolbar shows no tooltips.
    if (QWidget* button = widgetForAction(action)) {
        button->installEventFilter(this);
        // Image and caption fit in 48 pixels, so the bookshelf panel (48 pixels down) leaves the
        // captions uncovered.
        button->setFixedHeight(kButtonHeight);
    }
}

void ReaderToolbar::AddSeparator() {
    entries_.push_back(addSeparator());
}

bool ReaderToolbar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTip)
        return true;
    return QToolBar::eventFilter(watched, event);
}

} // namespace veltrane
