/*
 * Places the reading area's children at fixed geometries from window_layout, then resizes them by
 * two rules. LayoutReadingArea fits the heights, and the browser's width, to the window.
 * OnSplitterDragged moves the splitter within limits and reflows the chapter list and browser
 * around it. Both rules keep the chapter list's one column as wide as the list, and the page list,
 * settings and search panels start hidden.
 */
#include "shell/reading_area.h"

#include "shell/book/chapter_browser.h"
#include "shell/preferences/settings_panel.h"
#include "shell/search/search_panel.h"
#include "shell/widgets/report_list_view.h"
#include "shell/widgets/splitter_bar.h"
#include "shell/window_layout.h"

namespace veltrane {
namespace {

void SetHeight(QWidget& w, int height) {
    w.resize(w.width(), height);
}
void SetWidth(QWidget& w, int width) {
    w.resize(width, w.height());
}

} // namespace

ReadingArea::ReadingArea(QWidget* parent) : QGroupBox(parent) {
    setObjectName(QStringLiteral("分组框1"));
    chapterList_ = new ReportListView(QStringLiteral("超级列表框章节列表"), false, this);
    chapterList_->setGeometry(layout::kChapterList);
    chapterList_->AddColumns(kChapterListColumns);
    // Its one column is as wide as the list itself; a horizontal scroll bar would only hide rows.
    chapterList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    splitter_ = new SplitterBar(QStringLiteral("分隔条1"), this);
    splitter_->setGeometry(layout::kSplitter);
    browser_ = new ChapterBrowser(QStringLiteral("超文本浏览框1"), this);
    browser_->setGeometry(layout::kBrowser);
    // The page list only holds data for the catalogue; it is never shown.
    pageList_ = new ReportListView(QStringLiteral("超级列表框页面列表"), false, this);
    pageList_->setGeometry(layout::kPageList);
    pageList_->AddColumns(kPageListColumns);
    pageList_->hide();
    settings_ = new SettingsPanel(this);
    settings_->setGeometry(layout::kSettingsPanel);
    settings_->hide();
    search_ = new SearchPanel(this);
    search_->setGeometry(layout::kSearchPanel);
    search_->hide();
    connect(splitter_, &SplitterBar::Dragged, this, &ReadingArea::OnSplitterDragged);
}

void ReadingArea::LayoutReadingArea(int windowWidth, int windowHeight) {
    // The area takes the window's size less a fixed inset; every child size below is derived from
    // this new size, so the order of these steps matters.
    resize(windowWidth - layout::kReadingAreaInset.width(),
           windowHeight - layout::kReadingAreaInset.height());
    // Heights cascade from the area to the list, then to the splitter, then to the browser, so all
    // three stay equal.
    SetHeight(*chapterList_, height() - layout::kViewsInset);
    SetHeight(*splitter_, chapterList_->height());
    SetHeight(*browser_, splitter_->height());
    // The chapter list keeps its width, and the browser takes what the list leaves, less
    // kViewsInset.
    SetWidth(*browser_, width() - layout::kViewsInset - chapterList_->width());
    chapterList_->SetColumnWidth(0, chapterList_->width());
}

void ReadingArea::OnSplitterDragged(int oldLeft, int newLeft) {
    // Clamps the drop to kSplitterMinLeft..kSplitterMaxLeft; with limits of 80 and 240, a drop at
    // 300 becomes 240.
    if (newLeft < layout::kSplitterMinLeft)
        newLeft = layout::kSplitterMinLeft;
    else if (newLeft > layout::kSplitterMaxLeft)
        newLeft = layout::kSplitterMaxLeft;
    // Moves by the distance newLeft − oldLeft rather than to newLeft itself, so a clamped drop
    // from 200 to 240 shifts the splitter 40 pixels.
    splitter_->move(splitter_->x() + newLeft - oldLeft, splitter_->y());
    // The list ends kSplitterGap before the splitter, and the browser starts kSplitterGap after
    // it.
    SetWidth(*chapterList_, splitter_->x() - layout::kSplitterGap);
    // Here the browser's width uses kDroppedViewsInset, while the size rule uses kViewsInset.
    browser_->setGeometry(splitter_->x() + layout::kSplitterGap, browser_->y(),
                          width() - layout::kDroppedViewsInset - chapterList_->width(),
                          browser_->height());
    chapterList_->SetColumnWidth(0, chapterList_->width());
}

} // namespace veltrane
