#pragma once
// The rows of a report list: a table of Text cells under a row of column records (title and
// alignment). A cell becomes display text only when a view asks for it, so filling or clearing
// the table is one reset whatever its size; a row holds only the cells written in it, so a column
// added costs nothing per row.

#include "text/text.h"

#include <QAbstractTableModel>
#include <functional>
#include <vector>

namespace veltrane {

class ReportTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        Text title;
        Qt::Alignment alignment;
    };

    explicit ReportTableModel(QObject* parent);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

    void AppendColumn(Column column);
    // Outside the columns: nullptr.
    [[nodiscard]] const Column* ColumnAt(int column) const;

    // Inserts a row holding `caption` in column 0 at `position` (at the end when outside the
    // rows) and returns its index.
    int InsertRow(const Text& caption, int position);
    // Any column from 0 on keeps its text, shown or not; no such row: no effect.
    void SetCell(int row, int column, const Text& text);
    [[nodiscard]] Text Cell(int row, int column) const;
    // Every row at once, in one reset.
    void ResetRows(std::vector<std::vector<Text>> rows);
    // What a cell shows, made from its text (the reader's script, say); the cells keep their
    // text. An empty filter shows the text as it is.
    using DisplayFilter = std::function<QString(const QString&)>;
    void SetDisplayFilter(DisplayFilter filter);

private:
    std::vector<Column> columns_;
    std::vector<std::vector<Text>> rows_;
    DisplayFilter displayFilter_;
};

} // namespace veltrane
