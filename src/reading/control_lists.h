#pragma once
// The columns of the four report lists and the items of the two settings boxes, as the window
// starts: the window's panels and the in-memory view both build from this one list, so the
// workflows meet the same controls under test as in the window. Texts are UTF-8.

#include <array>
#include <string_view>

namespace veltrane {

enum class ColumnAlignment { Left, Centre };

struct ListColumn {
    std::string_view title;
    int width = 0;
    ColumnAlignment alignment = ColumnAlignment::Left;
};

inline constexpr std::array kBookshelfListColumns{
    ListColumn{"书籍名称", 100, ColumnAlignment::Left},
    ListColumn{"作者", 100, ColumnAlignment::Centre},
    ListColumn{"书签", 200, ColumnAlignment::Centre},
    ListColumn{"书库", 70, ColumnAlignment::Left},
};
inline constexpr std::array kSearchResultsListColumns{
    ListColumn{"书籍名称", 145, ColumnAlignment::Left},
    ListColumn{"作者", 100, ColumnAlignment::Left},
};
inline constexpr std::array kChapterListColumns{
    ListColumn{"章节名称", 100, ColumnAlignment::Left},
};
// The page list only holds data for the catalogue; it is never shown.
inline constexpr std::array kPageListColumns{
    ListColumn{"序号", 100, ColumnAlignment::Left},
};

inline constexpr std::array<std::string_view, 3> kFontSizeItems{"大字体", "中字体", "默认字体"};
inline constexpr std::array<std::string_view, 4> kBackgroundItems{"默认白色", "经典明黄",
                                                                  "经典淡蓝", "经典淡灰"};

} // namespace veltrane
