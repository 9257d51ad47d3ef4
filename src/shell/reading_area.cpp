#include "shell/reading_area.h"

#include "shell/chapter_browser.h"
#include "shell/report_list_view.h"
#include "shell/search_panel.h"
#include "shell/settings_panel.h"
#include "shell/splitter_bar.h"
#include "text/codepage.h"

namespace veltrane {
namespace {

constexpr int kSplitterMinLeft = 80;
constexpr int kSplitterMaxLeft = 240;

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
    chapterList_->setGeometry(3, 8, 105, 336);
    chapterList_->AddColumn(Gb("章节名称"), 100, Qt::AlignLeft);
    // Its one column is as wide as the list itself; a horizontal scroll bar would only hide rows.
    chapterList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    splitter_ = new SplitterBar(QStringLiteral("分隔条1"), this);
    splitter_->setGeometry(108, 8, 5, 336);
    browser_ = new ChapterBrowser(QStringLiteral("超文本浏览框1"), this);
    browser_->setGeometry(113, 8, 440, 336);
    // The page list only holds data for the catalogue; it is never shown.
    pageList_ = new ReportListView(QStringLiteral("超级列表框页面列表"), false, this);
    pageList_->setGeometry(48, 56, 64, 288);
    pageList_->AddColumn(Gb("序号"), 100, Qt::AlignLeft);
    pageList_->HoldDataOnly(1);
    pageList_->hide();
    settings_ = new SettingsPanel(this);
    settings_->setGeometry(204, 0, 152, 88);
    settings_->hide();
    search_ = new SearchPanel(this);
    search_->setGeometry(144, 32, 264, 248);
    search_->hide();
    connect(splitter_, &SplitterBar::Dragged, this, &ReadingArea::OnSplitterDragged);
}

void ReadingArea::LayoutReadingArea(int windowWidth, int windowHeight) {
    resize(windowWidth - 9, windowHeight - 90);
    SetHeight(*chapterList_, height() - 10);
    SetHeight(*splitter_, chapterList_->height());
    SetHeight(*browser_, splitter_->height());
    SetWidth(*browser_, width() - 10 - chapterList_->width());
    chapterList_->SetColumnWidth(0, chapterList_->width());
}

void ReadingArea::OnSplitterDragged(int oldLeft, int newLeft) {
    if (newLeft < kSplitterMinLeft)
        newLeft = kSplitterMinLeft;
    else if (newLeft > kSplitterMaxLeft)
        newLeft = kSplitterMaxLeft;
    splitter_->move(splitter_->x() + newLeft - oldLeft, splitter_->y());
    SetWidth(*chapterList_, splitter_->x() - 5);
    browser_->setGeometry(splitter_->x() + 5, browser_->y(), width() - 20 - chapterList_->width(),
                          browser_->height());
    chapterList_->SetColumnWidth(0, chapterList_->width());
}

} // namespace veltrane
