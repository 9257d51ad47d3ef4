#pragma once
// The reading area 分组框1: chapter list, splitter and browser view side by side, the hidden page
// list, and the settings and search panels shown over them. It follows the window's size and
// the splitter's drops by its own two rules.

#include <QGroupBox>

namespace veltrane {

class ChapterBrowser;
class ReportListView;
class SearchPanel;
class SettingsPanel;
class SplitterBar;

class ReadingArea : public QGroupBox {
    Q_OBJECT
public:
    explicit ReadingArea(QWidget* parent);

    // The size rule, from the window's outer width and height.
    void LayoutReadingArea(int windowWidth, int windowHeight);
    // The drop rule: the splitter stays within 80..240 and the views follow it.
    void OnSplitterDragged(int oldLeft, int newLeft);

    ReportListView& ChapterList() { return *chapterList_; }
    ReportListView& PageList() { return *pageList_; }
    ChapterBrowser& Browser() { return *browser_; }
    SettingsPanel& Settings() { return *settings_; }
    SearchPanel& Search() { return *search_; }

private:
    ReportListView* chapterList_;
    SplitterBar* splitter_;
    ChapterBrowser* browser_;
    ReportListView* pageList_;
    SettingsPanel* settings_;
    SearchPanel* search_;
};

} // namespace veltrane
