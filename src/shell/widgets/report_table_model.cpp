/*
 * Holds the cells as Text in rows_ and the column records in columns_, and turns a cell into a
 * QString only inside data(), passing it through the display filter when one is set. Every change
 * goes through Qt's notifications so attached views stay in step: columns and single rows are
 * inserted between begin and end calls, a single cell is signalled on its own, and a new set of
 * rows or a new filter is one reset or one range signal.
 */
#include "shell/widgets/report_table_model.h"

#include "text/codepage.h"

#include <cstddef>
#include <utility>

namespace veltrane {

ReportTableModel::ReportTableModel(QObject* parent) : QAbstractTableModel(parent) {}

// A flat table: only the invisible root has rows and columns, so any valid parent reports none.
int ReportTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ReportTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant ReportTableModel::data(const QModelIndex& index, int role) const {
    // An index past the added columns shows nothing, even when its row holds text there.
    const Column* column = ColumnAt(index.column());
    if (!index.isValid() || !column)
        return {};
    switch (role) {
    case Qt::DisplayRole: {
        QString text = TextToQString(Cell(index.row(), index.column()));
        // The cell keeps its Text; only the string handed to the view goes through the filter.
        return displayFilter_ ? displayFilter_(text) : text;
    }
    case Qt::TextAlignmentRole:
        // Vertical centring is ORed into each column's alignment, so a column given Qt::AlignRight
        // is drawn AlignRight | AlignVCenter.
        return static_cast<int>(column->alignment | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant ReportTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    const Column* column = ColumnAt(section);
    // Only the horizontal header has labels; row headers get nothing.
    if (orientation != Qt::Horizontal || !column)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return TextToQString(column->title);
    case Qt::TextAlignmentRole:
        return static_cast<int>(column->alignment | Qt::AlignVCenter);
    default:
        return {};
    }
}

// Flat rows: telling the view that no row has children spares it a question per row when it
// lays out a long list.
Qt::ItemFlags ReportTableModel::flags(const QModelIndex& index) const {
    return QAbstractTableModel::flags(index) | Qt::ItemNeverHasChildren;
}

void ReportTableModel::AppendColumn(Column column) {
    // The new column's index is the old count: with 3 columns it becomes column 3.
    const int at = columnCount();
    beginInsertColumns({}, at, at);
    columns_.push_back(std::move(column));
    endInsertColumns();
}

const ReportTableModel::Column* ReportTableModel::ColumnAt(int column) const {
    return column >= 0 && column < columnCount() ? &columns_[static_cast<std::size_t>(column)]
                                                 : nullptr;
}

int ReportTableModel::InsertRow(const Text& caption, int position) {
    const int count = rowCount();
    // -1 or any index past the end appends: with 4 rows, position 9 becomes 4.
    if (position < 0 || position > count)
        position = count;
    beginInsertRows({}, position, position);
    // The new row holds only its caption; the row grows on its first SetCell further right.
    rows_.insert(rows_.begin() + position, std::vector<Text>{caption});
    endInsertRows();
    return position;
}

void ReportTableModel::SetCell(int row, int column, const Text& text) {
    if (row < 0 || row >= rowCount() || column < 0)
        return;
    std::vector<Text>& cells = rows_[static_cast<std::size_t>(row)];
    // Writing column 5 in a row of 1 cell grows it to 6 cells, the ones between left as empty
    // Text.
    if (static_cast<std::size_t>(column) >= cells.size())
        cells.resize(static_cast<std::size_t>(column) + 1);
    cells[static_cast<std::size_t>(column)] = text;
    // Text for a column not yet added is stored but no view can show it, so nothing is signalled.
    if (column < columnCount())
        emit dataChanged(index(row, column), index(row, column), {Qt::DisplayRole});
}

Text ReportTableModel::Cell(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0)
        return {};
    const std::vector<Text>& cells = rows_[static_cast<std::size_t>(row)];
    // Unwritten cells and rows out of range read as empty Text.
    return static_cast<std::size_t>(column) < cells.size() ? cells[static_cast<std::size_t>(column)]
                                                           : Text{};
}

void ReportTableModel::ResetRows(std::vector<std::vector<Text>> rows) {
    // A reset makes views drop their indexes and selection, and one notification covers any number
    // of rows.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

void ReportTableModel::SetDisplayFilter(DisplayFilter filter) {
    displayFilter_ = std::move(filter);
    // Any shown cell may now display differently, so the whole table is signalled; stored Text is
    // untouched.
    if (!rows_.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::DisplayRole});
}

} // namespace veltrane
