/*
 * Makes a QTreeView into a flat, read-only, single-selection report list over a ReportTableModel
 * that it creates as rows_. Column, row and cell calls are forwarded to the model, while column
 * widths live in the header. With fullRowAndGrid set, the list selects whole rows, shows focus
 * across all columns and paints grid lines through GridLineDelegate. TakeThemeColours copies the
 * palette roles that rows are painted with onto the view; it runs in the constructor, and a later
 * palette reaches the rows only when it runs again. Row tooltips come from an optional function
 * consulted in viewportEvent.
 */
#include "shell/widgets/report_list_view.h"

#include "shell/widgets/report_table_model.h"
#include "text/codepage.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <utility>

namespace veltrane {
namespace {

// Rules every cell on its right and bottom edge, the grid lines of a report list.
class GridLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The base cell is painted first, then the lines on top of it. save/restore keeps the pen from
    // carrying over to the next cell. Each cell draws only its right and bottom edges, so a line
    // shared by two neighbouring cells is drawn once.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(option.palette.color(QPalette::Midlight));
        const QRect r = option.rect;
        painter->drawLine(r.topRight(), r.bottomRight());
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->restore();
    }
};

// The roles a style paints rows, their focus, hover and the grid lines with.
constexpr QPalette::ColorRole kRowRoles[] = {
    QPalette::Base,       QPalette::AlternateBase,   QPalette::Text,
    QPalette::Highlight,  QPalette::HighlightedText, QPalette::Window,
    QPalette::WindowText, QPalette::Button,          QPalette::ButtonText,
    QPalette::Midlight,   QPalette::Light,           QPalette::Mid,
    QPalette::Dark,       QPalette::Shadow};

// Any alignment other than Centre maps to left.
Qt::Alignment ToQtAlignment(ColumnAlignment alignment) {
    return alignment == ColumnAlignment::Centre ? Qt::AlignHCenter : Qt::AlignLeft;
}

} // namespace

ReportListView::ReportListView(const QString& name, bool fullRowAndGrid, QWidget* parent)
    : QTreeView(parent), rows_(new ReportTableModel(this)) {
    setObjectName(name);
    setModel(rows_);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSortingEnabled(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(fullRowAndGrid ? QAbstractItemView::SelectRows
                                        : QAbstractItemView::SelectItems);
    setAllColumnsShowFocus(fullRowAndGrid);
    header()->setSectionsClickable(true);
    header()->setSectionsMovable(false);
    // The last column keeps the width it was given instead of filling the rest of the view.
    header()->setStretchLastSection(false);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    if (fullRowAndGrid)
        setItemDelegate(new GridLineDelegate(this));
    TakeThemeColours();
}

// Every role a row is painted with is set on the list itself, from the palette in force: a role
// the list held from an earlier palette would otherwise keep the day's white on a night list
// (a current or hovered row). The selection shows only while the list has the keyboard focus:
// without it, a selected row takes the colours of any other row.
void ReportListView::TakeThemeColours() {
    // QApplication::palette(this) is the application palette for this widget's class. The list's
    // own palette only supplies the roles that are not copied.
    const QPalette application = QApplication::palette(this);
    QPalette p = palette();
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (const QPalette::ColorRole role : kRowRoles)
            p.setColor(group, role, application.color(group, role));
    p.setColor(QPalette::Inactive, QPalette::Highlight,
               application.color(QPalette::Inactive, QPalette::Base));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText,
               application.color(QPalette::Inactive, QPalette::Text));
    setPalette(p);
}

void ReportListView::SetRowToolTip(std::function<QString(int row)> tip) {
    rowToolTip_ = std::move(tip);
}

bool ReportListView::viewportEvent(QEvent* event) {
    // Events other than tooltips, and every event when no tooltip function is set, get QTreeView's
    // usual handling.
    if (event->type() != QEvent::ToolTip || !rowToolTip_)
        return QTreeView::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    // Empty space below the rows gives an invalid index with row -1, so no tip is shown and any
    // visible tip is hidden.
    const int row = indexAt(help->pos()).row();
    const QString tip = row < 0 ? QString() : rowToolTip_(row);
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), tip, viewport());
    // Answering true consumes the tooltip event, so QTreeView shows no tip of its own.
    return true;
}

void ReportListView::AddColumn(const Text& title, int width, Qt::Alignment alignment) {
    rows_->AppendColumn({title, alignment});
    // A new column is always appended last, so its header section is ColumnCount() - 1, read after
    // the append.
    header()->resizeSection(ColumnCount() - 1, width);
}

void ReportListView::AddColumns(std::span<const ListColumn> columns) {
    for (const ListColumn& column : columns)
        AddColumn(Gb(column.title), column.width, ToQtAlignment(column.alignment));
}

void ReportListView::AppendColumn(const Text& title, int width) {
    AddColumn(title, width, Qt::AlignLeft);
}

void ReportListView::SetColumnWidth(int column, int width) {
    // An out-of-range column is ignored here, and ColumnWidth answers 0 for one.
    if (column >= 0 && column < ColumnCount())
        header()->resizeSection(column, width);
}

// The user may have dragged a column's edge.
int ReportListView::ColumnWidth(int column) const {
    return column >= 0 && column < ColumnCount() ? header()->sectionSize(column) : 0;
}

Qt::Alignment ReportListView::ColumnAlignment(int column) const {
    const ReportTableModel::Column* c = rows_->ColumnAt(column);
    // A column the model does not return falls back to left alignment here and to an empty title
    // in ColumnTitle.
    return c ? c->alignment : Qt::AlignLeft;
}

Text ReportListView::ColumnTitle(int column) const {
    const ReportTableModel::Column* c = rows_->ColumnAt(column);
    return c ? c->title : Text{};
}

int ReportListView::ColumnCount() const {
    return rows_->columnCount();
}

int ReportListView::RowCount() const {
    return rows_->rowCount();
}

int ReportListView::InsertRow(const Text& caption, int position) {
    return rows_->InsertRow(caption, position);
}

void ReportListView::SetCellText(int row, int column, const Text& text) {
    rows_->SetCell(row, column, text);
}

Text ReportListView::CellText(int row, int column) const {
    return rows_->Cell(row, column);
}

void ReportListView::DeleteAllRows() {
    rows_->ResetRows({});
}

void ReportListView::SetRows(std::vector<std::vector<Text>> rows) {
    rows_->ResetRows(std::move(rows));
}

int ReportListView::SelectedRow() const {
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    // With whole-row selection a row yields one index per column, all with the same row. The first
    // index gives the row, and -1 means nothing is selected.
    return selected.isEmpty() ? -1 : selected.first().row();
}

void ReportListView::SelectRow(int index) {
    // -1 clears the selection; any other out-of-range index leaves it as it is.
    if (index == -1) {
        clearSelection();
        return;
    }
    if (index < 0 || index >= RowCount())
        return;
    // Making a row current normally scrolls it into view; the list must stay where it is.
    const int vertical = verticalScrollBar()->value();
    const int horizontal = horizontalScrollBar()->value();
    const bool autoScrolling = hasAutoScroll();
    setAutoScroll(false);
    // ClearAndSelect with Rows selects the whole row even when the list selects single items.
    selectionModel()->setCurrentIndex(rows_->index(index, 0), QItemSelectionModel::ClearAndSelect |
                                                                  QItemSelectionModel::Rows);
    setAutoScroll(autoScrolling);
    // Restoring both scroll values undoes any scroll that happened despite autoscroll being off.
    // The earlier autoscroll setting has already been put back.
    verticalScrollBar()->setValue(vertical);
    horizontalScrollBar()->setValue(horizontal);
}

void ReportListView::SetDisplayFilter(std::function<QString(const QString&)> filter) {
    rows_->SetDisplayFilter(std::move(filter));
}

} // namespace veltrane
