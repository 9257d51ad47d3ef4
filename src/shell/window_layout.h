#pragma once
// Where each control of the window stands at the window's own size, in one place; the window and
// its panels place their controls by these names. A rectangle is in its container's coordinates.
// The reading area and its views start at the rectangles given here and then follow the window's
// size and the splitter by the rules of reading_area.cpp.
// Numbered object names (组合框1, 超文本浏览框1 ...) stay as given: tests find controls by them.

#include <QRect>
#include <QSize>

namespace veltrane::layout {

// The window's outer size, frame included.
inline constexpr QSize kWindowOuter{595, 505};

// On the window: the toolbar with the search bar to the right of its buttons, and the two areas
// below it. The bookshelf panel lies in front of the reading area, over the toolbar's lower edge.
inline constexpr int kToolbarWidth = 594;
inline constexpr int kToolbarMinHeight = 28;
inline constexpr QSize kToolbarIcon{32, 32};
// Image and caption fit in this height, so the bookshelf panel leaves the captions uncovered.
inline constexpr int kToolbarButtonHeight = 48;
inline constexpr QRect kBookName{328, 9, 104, 31};
inline constexpr QRect kSearchButton{440, 9, 40, 31};
inline constexpr QRect kSiteChooser{488, 8, 88, 20};
inline constexpr QRect kBookshelfPanel{0, 48, 472, 328};
inline constexpr QRect kReadingArea{0, 56, 589, 400};

// In the bookshelf panel.
inline constexpr QRect kBookshelfList{0, 16, 472, 272};
inline constexpr QRect kShelfAddButton{24, 296, 72, 24};
inline constexpr QRect kShelfLoadButton{136, 296, 72, 24};
inline constexpr QRect kShelfDeleteButton{248, 296, 72, 24};
inline constexpr QRect kShelfCloseButton{368, 296, 72, 24};

// In the reading area.
inline constexpr QRect kChapterList{3, 8, 105, 336};
inline constexpr QRect kSplitter{108, 8, 5, 336};
inline constexpr QRect kBrowser{113, 8, 440, 336};
inline constexpr QRect kPageList{48, 56, 64, 288};
inline constexpr QRect kSettingsPanel{204, 0, 152, 88};
inline constexpr QRect kSearchPanel{144, 32, 264, 248};
// The size rule: the reading area is the window's outer size less this; its views are this much
// shorter than the area, and the chapter list and browser view together this much narrower.
inline constexpr QSize kReadingAreaInset{9, 90};
inline constexpr int kViewsInset = 10;
// The drop rule: the splitter's left edge stays within these; the chapter list ends and the
// browser view starts one gap away from it, and after a drop the two views together are this
// much narrower than the area.
inline constexpr int kSplitterMinLeft = 80;
inline constexpr int kSplitterMaxLeft = 240;
inline constexpr int kSplitterGap = 5;
inline constexpr int kDroppedViewsInset = 20;

// In the settings panel; the read-ahead box sits below the two choices, in the room left.
inline constexpr QRect kFontSizeLabel{13, 22, 56, 16};
inline constexpr QRect kFontSizeBox{69, 22, 72, 20};
inline constexpr QRect kBackgroundLabel{13, 46, 56, 16};
inline constexpr QRect kBackgroundBox{69, 46, 72, 20};
inline constexpr QRect kReadAheadLabel{13, 69, 56, 16};
inline constexpr QRect kReadAheadBox{69, 68, 72, 18};
// The reading style's and the replacement rules' buttons share the caption's row, right of the
// caption, half of it each.
inline constexpr QRect kCaptionButtonsRow{32, 1, 118, 19};

// In the search panel.
inline constexpr QRect kSearchResultsList{8, 16, 248, 176};
inline constexpr QRect kOpenButton{40, 200, 72, 32};
inline constexpr QRect kCancelButton{152, 200, 72, 32};

// The download strip, below the reading area while a book downloads: a progress bar on the
// left, the cancel button on the right, the text between them.
inline constexpr int kDownloadStripHeight = 24;
inline constexpr int kDownloadProgressWidth = 160;
inline constexpr int kDownloadButtonWidth = 56;
inline constexpr int kDownloadGap = 6;

} // namespace veltrane::layout
