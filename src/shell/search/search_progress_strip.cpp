/*
 * Lays a thin strip over the bottom of the search results list, with a progress label and a stop
 * button. Showing it shortens the list by the strip's height so no row sits under it, and hiding
 * it gives the list back its full rectangle. It starts hidden and reaches the list through the
 * panel it was built on.
 */
#include "shell/search/search_progress_strip.h"

#include "shell/panel_controls.h"
#include "shell/search/search_panel.h"
#include "shell/widgets/report_list_view.h"
#include "shell/window_layout.h"
#include "text/codepage.h"

#include <QLabel>
#include <QPushButton>

namespace veltrane {
namespace {

constexpr int kStripHeight = 20;
constexpr int kStopButtonWidth = 44;

QRect ListWithoutStrip() {
    QRect list = layout::kSearchResultsList;
    list.setHeight(list.height() - kStripHeight);
    return list;
}

} // namespace

SearchProgressStrip::SearchProgressStrip(SearchPanel& panel) : QWidget(&panel), panel_(panel) {
    setObjectName(QStringLiteral("搜索进度"));
    const QRect list = layout::kSearchResultsList;
    // QRect's bottom() is top + height - 1, so bottom() + 1 - kStripHeight makes the strip end
    // where the list ends; a list from y 16 with height 176 has bottom 191, and the strip starts
    // at 172.
    setGeometry(list.left(), list.bottom() + 1 - kStripHeight, list.width(), kStripHeight);
    line_ = MakeLabel(this, QStringLiteral("标签搜索进度"), QString(),
                      QRect(0, 0, list.width() - kStopButtonWidth - 4, kStripHeight));
    stop_ = MakeButton(this, QStringLiteral("按钮停止搜索"), QStringLiteral("停止"),
                       QRect(list.width() - kStopButtonWidth, 0, kStopButtonWidth, kStripHeight));
    hide();
}

void SearchProgressStrip::ShowSearchProgress(const Text& line, const Text& details, bool running) {
    line_->setText(TextToQString(line));
    // The line is short; which site failed, and why, is a hover (or a screen reader) away.
    line_->setToolTip(TextToQString(details));
    line_->setAccessibleDescription(TextToQString(details));
    stop_->setVisible(running);
    panel_.Results().setGeometry(ListWithoutStrip());
    show();
    // The strip shares its parent with the list and sits over it, so it is raised to draw on top.
    raise();
}

void SearchProgressStrip::HideSearchProgress() {
    hide();
    panel_.Results().setGeometry(layout::kSearchResultsList);
}

QString SearchProgressStrip::Line() const {
    return line_->text();
}

} // namespace veltrane
