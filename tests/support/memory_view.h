#pragma once
// In-memory implementations of the view interfaces: the workflow tests run the reading workflows
// on them and inspect them. Behaviour at the edges matches the
// window's controls (selection rules, empty texts outside the rows).

#include "reading/reader_view.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace veltrane {

class MemoryListView : public ListView {
public:
    int RowCount() const override;
    int InsertRow(const Text& caption, int position = -1) override;
    void SetCellText(int row, int column, const Text& text) override;
    Text CellText(int row, int column) const override;
    void DeleteAllRows() override;
    void SetRows(std::vector<std::vector<Text>> rows) override;
    void AppendColumn(const Text& title, int width = 50) override;
    int ColumnCount() const override;
    int SelectedRow() const override;
    void SelectRow(int index) override;

    const std::vector<std::pair<Text, int>>& Columns() const { return columns_; }

private:
    std::vector<std::vector<Text>> rows_;
    std::vector<std::pair<Text, int>> columns_;
    int selected_ = -1;
};

class MemoryComboBox : public ComboBox {
public:
    int ItemCount() const override;
    Text ItemText(int index) const override;
    void AppendItem(const Text& text) override;
    void ClearItems() override;
    int SelectedItem() const override;
    void SelectItem(int index) override;

private:
    std::vector<Text> items_;
    int selected_ = -1;
};

// Records what the workflows asked of the chapter view.
class MemoryChapterView : public ChapterView {
public:
    void Invalidate() override { ++invalidations; }
    void NavigateToFile(const std::string& path) override { navigations.push_back(path); }
    void TakeFocus() override { ++focusRequests; }
    void ReturnToPlace(const ChapterPlace& place) override { places.push_back(place); }

    int invalidations = 0;
    std::vector<ChapterPlace> places; // one per navigation, in order
    int focusRequests = 0;
    std::vector<std::string> navigations;
};

// Records every message; questions are answered by `answer` (No when unset).
class MemoryMessageBoxes : public MessageBoxes {
public:
    struct Shown {
        Text text;
        Text title;
        bool question = false;
    };
    void ShowMessage(const Text& text, const Text& title) override;
    bool AskYesNo(const Text& text, const Text& title) override;

    std::vector<Shown> shown;
    std::function<bool(const Text& text)> answer;
};

class MemoryReaderView : public ReaderView {
public:
    ListView& SearchResults() override { return searchResults; }
    ListView& ChapterList() override { return chapterList; }
    ListView& PageList() override { return pageList; }
    ListView& Bookshelf() override { return bookshelf; }
    ComboBox& SiteChooser() override { return siteChooser; }
    ComboBox& FontSize() override { return fontSize; }
    ComboBox& Background() override { return background; }
    ChapterView& Chapter() override { return chapter; }
    MessageBoxes& Messages() override { return messages; }
    Text BookName() const override { return bookName; }
    void SetBookName(const Text& name) override { bookName = name; }
    bool IsPanelVisible(Panel panel) const override;
    void SetPanelVisible(Panel panel, bool visible) override;

    // The controls as the window starts: the combo boxes hold their items, the lists their
    // columns, nothing selected.
    MemoryReaderView();

    MemoryListView searchResults, chapterList, pageList, bookshelf;
    MemoryComboBox siteChooser, fontSize, background;
    MemoryChapterView chapter;
    MemoryMessageBoxes messages;
    Text bookName;
    bool bookshelfVisible = false, settingsVisible = false, searchResultsVisible = false;
};

} // namespace veltrane
