#pragma once
// The narrow interfaces through which the reading workflows drive the window. The shell
// implements them with real widgets; the workflow tests use the in-memory versions of
// tests/support/memory_view.h. Selecting from code never raises a user event.

#include "reading/book/chapter_place.h"
#include "text/text.h"

#include <string>
#include <vector>

namespace veltrane {

class ListView {
public:
    virtual ~ListView() = default;
    [[nodiscard]] virtual int RowCount() const = 0;
    // Appends when position is negative; returns the new row's index.
    virtual int InsertRow(const Text& caption, int position = -1) = 0;
    virtual void SetCellText(int row, int column, const Text& text) = 0; // no row: no effect
    [[nodiscard]] virtual Text CellText(int row, int column) const = 0;  // no row: empty
    virtual void DeleteAllRows() = 0;
    // Replaces every row at once: rows[r][c] is the text of cell (r, c), cells past the end of a
    // row are empty. The selection is cleared. One reset of the list, however many rows.
    virtual void SetRows(std::vector<std::vector<Text>> rows) = 0;
    virtual void AppendColumn(const Text& title, int width = 50) = 0;
    [[nodiscard]] virtual int ColumnCount() const = 0;
    [[nodiscard]] virtual int SelectedRow() const = 0; // -1 when none
    // Selects and focuses the row without scrolling to it; outside the rows changes nothing;
    // -1 clears the selection.
    virtual void SelectRow(int index) = 0;
};

class ComboBox {
public:
    virtual ~ComboBox() = default;
    [[nodiscard]] virtual int ItemCount() const = 0;
    [[nodiscard]] virtual Text ItemText(int index) const = 0; // empty outside the items
    virtual void AppendItem(const Text& text) = 0;
    virtual void ClearItems() = 0;                      // no items and no selection afterwards
    [[nodiscard]] virtual int SelectedItem() const = 0; // -1 when none
    // Past the end selects the last item; -1, or any index of an empty box, selects nothing.
    virtual void SelectItem(int index) = 0;
};

class ChapterView {
public:
    virtual ~ChapterView() = default;
    virtual void Invalidate() = 0;                            // repaint, background erased
    virtual void NavigateToFile(const std::string& path) = 0; // read fresh, never from a cache
    virtual void TakeFocus() = 0;
    // The page just navigated to opens at `place` once it has loaded: at the paragraph that
    // starts with its characters, else as far down as its fraction. The top needs nothing.
    virtual void ReturnToPlace(const ChapterPlace& place) = 0;
};

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    virtual void ShowMessage(const Text& text, const Text& title) = 0; // OK button
    [[nodiscard]] virtual bool AskYesNo(const Text& text, const Text& title) = 0;
};

enum class Panel { Bookshelf, Settings, SearchResults };

// Everything of the window that a workflow reads or changes.
class ReaderView {
public:
    virtual ~ReaderView() = default;
    virtual ListView& SearchResults() = 0; // 超级列表框搜索结果
    virtual ListView& ChapterList() = 0;   // 超级列表框章节列表
    virtual ListView& PageList() = 0;      // 超级列表框页面列表
    virtual ListView& Bookshelf() = 0;     // 超级列表框书架
    virtual ComboBox& SiteChooser() = 0;   // 组合框1
    virtual ComboBox& FontSize() = 0;      // 组合框字体大小
    virtual ComboBox& Background() = 0;    // 组合框背景颜色
    virtual ChapterView& Chapter() = 0;    // 超文本浏览框1
    virtual MessageBoxes& Messages() = 0;
    [[nodiscard]] virtual Text BookName() const = 0; // 编辑框书名
    virtual void SetBookName(const Text& name) = 0;
    [[nodiscard]] virtual bool IsPanelVisible(Panel panel) const = 0;
    virtual void SetPanelVisible(Panel panel, bool visible) = 0;
};

} // namespace veltrane
