#pragma once
// A report-style list view (a header and one line per row) over a ReportTableModel, with the row
// operations the reading workflows use. Selecting from code never raises `activated` and never
// scrolls the list; only the user's double click or Enter activates a row.

#include "reading/control_lists.h"
#include "reading/reader_view.h"

#include <QTreeView>
#include <functional>
#include <span>
#include <vector>

namespace veltrane {

class ReportTableModel;

class ReportListView : public QTreeView, public ListView {
    Q_OBJECT
public:
    // fullRowAndGrid: the selection covers the whole row, and cells are ruled with grid lines.
    ReportListView(const QString& name, bool fullRowAndGrid, QWidget* parent);

    // A column with its header and cells aligned as given.
    void AddColumn(const Text& title, int width, Qt::Alignment alignment);
    // The columns the list starts with.
    void AddColumns(std::span<const ListColumn> columns);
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

    // The model's, see ReportTableModel::SetDisplayFilter.
    void SetDisplayFilter(std::function<QString(const QString&)> filter);

    // What a row tells when the pointer rests on it; an empty text tells nothing.
    void SetRowToolTip(std::function<QString(int row)> tip);

    // Takes every colour a row is drawn with from the application palette now in force (a
    // change of theme): the rows, the current and the selected one, hover and the grid; the
    // selection of a list without the focus then looks like any other row.
    void TakeThemeColours();

protected:
    bool viewportEvent(QEvent* event) override;

private:
    ReportTableModel* rows_;
    std::function<QString(int row)> rowToolTip_;
};

} // namespace veltrane
