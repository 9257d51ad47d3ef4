#pragma once
// A report-style list view (a header and one line per row) over QTreeWidget, with the row
// operations the reading workflows use. Selecting from code never raises itemActivated and never
// scrolls the list; only the user's double click or Enter activates a row.

#include "reading/reader_view.h"

#include <QTreeWidget>
#include <vector>

namespace veltrane {

class ReportListView : public QTreeWidget, public ListView {
    Q_OBJECT
public:
    // fullRowAndGrid: the selection covers the whole row, and cells are ruled with grid lines.
    ReportListView(const QString& name, bool fullRowAndGrid, QWidget* parent);

    // For a list that only holds data and is never shown: a column appended after `treeColumns`
    // is kept as a record (title, width, alignment) and reaches the tree only when one of its
    // cells is written. The tree gives every row a slot for each of its columns, and a list that
    // gains columns at every load would make each load slower and larger than the last.
    void HoldDataOnly(int treeColumns);

    // A column with its header and cells aligned as given.
    void AddColumn(const Text& title, int width, Qt::Alignment alignment);
    void SetColumnWidth(int column, int width);
    [[nodiscard]] int ColumnWidth(int column) const;
    [[nodiscard]] Qt::Alignment ColumnAlignment(int column) const;
    [[nodiscard]] Text ColumnTitle(int column) const;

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

private:
    struct Column {
        Text title;
        int width = 0;
        Qt::Alignment alignment;
    };
    // Gives the tree the recorded columns up to `count`.
    void GrowTreeTo(int count);

    std::vector<Column> columns_;
    int dataOnlyFrom_ = -1; // the first column kept as a record only; -1 when the list is shown
};

} // namespace veltrane
