/*
 * Keeps the state of the reader window's controls in plain vectors and fields, so the workflows
 * can run and tests can inspect the result. The list view stores rows of cell texts plus column
 * titles and widths. The combo box stores item texts, and the message boxes record each message
 * and answer questions through a callback. MemoryReaderView owns one of each control and, on
 * construction, fills the lists' columns and two combo boxes from the shared control tables.
 * Out-of-range reads return empty text, and selections stay within the rows or items present, or
 * at -1.
 */
#include "support/memory_view.h"

#include "reading/control_lists.h"
#include "text/codepage.h"

#include <algorithm>
#include <span>
#include <string_view>
#include <utility>

namespace veltrane {

int MemoryListView::RowCount() const {
    return static_cast<int>(rows_.size());
}

int MemoryListView::InsertRow(const Text& caption, int position) {
    const int count = RowCount();
    // A negative position or one past the end appends. With 3 rows, position 7 gives at = 3.
    const int at = (position < 0 || position > count) ? count : position;
    rows_.insert(rows_.begin() + at, std::vector<Text>{caption});
    // The selection stays on the same row, as in a real list view.
    if (selected_ >= at)
        ++selected_;
    return at;
}

void MemoryListView::SetCellText(int row, int column, const Text& text) {
    if (row < 0 || row >= RowCount() || column < 0)
        return;
    auto& cells = rows_[static_cast<size_t>(row)];
    // Missing cells up to the column are added empty, so a row can be filled in any order.
    if (static_cast<size_t>(column) >= cells.size())
        cells.resize(static_cast<size_t>(column) + 1);
    cells[static_cast<size_t>(column)] = text;
}

Text MemoryListView::CellText(int row, int column) const {
    if (row < 0 || row >= RowCount() || column < 0)
        return {};
    const auto& cells = rows_[static_cast<size_t>(row)];
    if (static_cast<size_t>(column) >= cells.size())
        return {};
    return cells[static_cast<size_t>(column)];
}

void MemoryListView::DeleteAllRows() {
    rows_.clear();
    selected_ = -1;
}

void MemoryListView::SetRows(std::vector<std::vector<Text>> rows) {
    rows_ = std::move(rows);
    // Replacing every row clears the selection, as DeleteAllRows does.
    selected_ = -1;
}

void MemoryListView::AppendColumn(const Text& title, int width) {
    columns_.emplace_back(title, width);
}

int MemoryListView::ColumnCount() const {
    return static_cast<int>(columns_.size());
}

int MemoryListView::SelectedRow() const {
    return selected_;
}

void MemoryListView::SelectRow(int index) {
    // An index out of range leaves the selection as it was; -1 clears it.
    if (index == -1 || (index >= 0 && index < RowCount()))
        selected_ = index;
}

int MemoryComboBox::ItemCount() const {
    return static_cast<int>(items_.size());
}

Text MemoryComboBox::ItemText(int index) const {
    if (index < 0 || index >= ItemCount())
        return {};
    return items_[static_cast<size_t>(index)];
}

void MemoryComboBox::AppendItem(const Text& text) {
    items_.push_back(text);
}

void MemoryComboBox::ClearItems() {
    items_.clear();
    selected_ = -1;
}

int MemoryComboBox::SelectedItem() const {
    return selected_;
}

void MemoryComboBox::SelectItem(int index) {
    // Unlike the list, an index past the end is clamped to the last item rather than ignored. With
    // 3 items, SelectItem(9) selects 2.
    if (index < 0 || items_.empty())
        selected_ = -1;
    else
        selected_ = std::min(index, ItemCount() - 1);
}

void MemoryMessageBoxes::ShowMessage(const Text& text, const Text& title) {
    shown.push_back({text, title, false});
}

bool MemoryMessageBoxes::AskYesNo(const Text& text, const Text& title) {
    // Recorded as a question before it is answered, so a test sees it even when the answer is No.
    shown.push_back({text, title, true});
    return answer ? answer(text) : false;
}

namespace {

void AppendColumns(MemoryListView& list, std::span<const ListColumn> columns) {
    for (const ListColumn& column : columns)
        list.AppendColumn(Gb(column.title), column.width);
}

void AppendItems(MemoryComboBox& box, std::span<const std::string_view> items) {
    for (const std::string_view item : items)
        box.AppendItem(Gb(item));
}

} // namespace

// The texts are converted with Gb from the control tables. The site chooser is left empty, and no
// panel is visible.
MemoryReaderView::MemoryReaderView() {
    AppendItems(fontSize, kFontSizeItems);
    AppendItems(background, kBackgroundItems);
    AppendColumns(bookshelf, kBookshelfListColumns);
    AppendColumns(searchResults, kSearchResultsListColumns);
    AppendColumns(chapterList, kChapterListColumns);
    AppendColumns(pageList, kPageListColumns);
}

bool MemoryReaderView::IsPanelVisible(Panel panel) const {
    switch (panel) {
    case Panel::Bookshelf:
        return bookshelfVisible;
    case Panel::Settings:
        return settingsVisible;
    case Panel::SearchResults:
        return searchResultsVisible;
    }
    // Reached only by a Panel value outside the three cases.
    return false;
}

void MemoryReaderView::SetPanelVisible(Panel panel, bool visible) {
    switch (panel) {
    case Panel::Bookshelf:
        bookshelfVisible = visible;
        break;
    case Panel::Settings:
        settingsVisible = visible;
        break;
    case Panel::SearchResults:
        searchResultsVisible = visible;
        break;
    }
}

} // namespace veltrane
