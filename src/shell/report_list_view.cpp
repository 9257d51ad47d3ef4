/*
 * Makes a QTreeWidget act as a flat report list with a column list of its own: columns_ records
 * every column's title, width and alignment, while the tree may show only the first of them.
 * HoldDataOnly sets the point past which added columns are only recorded; such a column enters the
 * tree when a cell in it is first set, through GrowTreeTo, which also gives it its header text,
 * width and any alignment other than left. Rows are top-level items, added one at a time by
 * InsertRow or all together by SetRows, and SelectRow selects a row without moving the scroll
 * position.
 */
#include "shell/report_list_view.h"

#include "text/codepage.h"

#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cstddef>

namespace veltrane {
namespace {

// Rules every cell on its right and bottom edge, the grid lines of a report list.
class GridLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The cell is painted as usual first and the lines drawn over it; save and restore keep the
    // pen from carrying over to the next cell drawn with the same painter.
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

// Cells are drawn left-aligned unless told otherwise, so only other alignments are stored per
// cell. The page list gains columns at every catalogue load; storing the default in every cell
// of every column made each load of a long book slower than the last.
bool IsDefaultAlignment(Qt::Alignment alignment) {
    // Only the horizontal bits are compared, so AlignLeft with any vertical flag counts as the
    // default; the stored alignments always add AlignVCenter.
    return (alignment & Qt::AlignHorizontal_Mask) == Qt::AlignLeft;
}

} // namespace

// The list starts with no columns. With fullRowAndGrid whole rows are selected and the grid
// delegate draws lines; without it single cells are selected and no lines are drawn.
ReportListView::ReportListView(const QString& name, bool fullRowAndGrid, QWidget* parent)
    : QTreeWidget(parent) {
    setObjectName(name);
    setColumnCount(0);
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
    header()->setStretchLastSection(false);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    if (fullRowAndGrid)
        setItemDelegate(new GridLineDelegate(this));
    // The selection shows only while the list has the keyboard focus.
    QPalette p = palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight,
               p.color(QPalette::Inactive, QPalette::Base));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText,
               p.color(QPalette::Inactive, QPalette::Text));
    setPalette(p);
}

// Columns already in the tree stay there: HoldDataOnly(2) with three tree columns sets the limit
// to 3, so columns from index 3 on are only recorded.
void ReportListView::HoldDataOnly(int treeColumns) {
    dataOnlyFrom_ = std::max(treeColumns, QTreeWidget::columnCount());
}

void ReportListView::AddColumn(const Text& title, int width, Qt::Alignment alignment) {
    columns_.push_back({title, width, alignment});
    // A negative dataOnlyFrom_ means no limit. With a limit of 3, the third column added (count 3)
    // enters the tree and the fourth (count 4) is only recorded.
    if (dataOnlyFrom_ < 0 || ColumnCount() <= dataOnlyFrom_)
        GrowTreeTo(ColumnCount());
}

// Only the columns beyond the tree's current count are set up. Rows already present get any
// non-left alignment here, matching what InsertRow and SetRows give new rows; count must not
// exceed the recorded columns, which are indexed directly.
void ReportListView::GrowTreeTo(int count) {
    const int first = QTreeWidget::columnCount();
    if (count <= first)
        return;
    setColumnCount(count);
    for (int column = first; column < count; ++column) {
        const Column& c = columns_[static_cast<std::size_t>(column)];
        headerItem()->setText(column, TextToQString(c.title));
        headerItem()->setTextAlignment(column, c.alignment | Qt::AlignVCenter);
        header()->resizeSection(column, c.width);
        if (IsDefaultAlignment(c.alignment))
            continue;
        for (int row = 0; row < topLevelItemCount(); ++row)
            topLevelItem(row)->setTextAlignment(column, c.alignment | Qt::AlignVCenter);
    }
}

void ReportListView::AppendColumn(const Text& title, int width) {
    AddColumn(title, width, Qt::AlignLeft);
}

// The width is recorded too, so a column not yet in the tree takes it when GrowTreeTo adds it;
// out-of-range columns are ignored.
void ReportListView::SetColumnWidth(int column, int width) {
    if (column < 0 || column >= ColumnCount())
        return;
    columns_[static_cast<std::size_t>(column)].width = width;
    if (column < QTreeWidget::columnCount())
        header()->resizeSection(column, width);
}

int ReportListView::ColumnWidth(int column) const {
    if (column < 0 || column >= ColumnCount())
        return 0;
    // The user may have dragged a shown column's edge.
    return column < QTreeWidget::columnCount() ? header()->sectionSize(column)
                                               : columns_[static_cast<std::size_t>(column)].width;
}

// An out-of-range column reads as left-aligned, and ColumnTitle gives an empty title for one.
Qt::Alignment ReportListView::ColumnAlignment(int column) const {
    return column >= 0 && column < ColumnCount()
               ? columns_[static_cast<std::size_t>(column)].alignment
               : Qt::AlignLeft;
}

Text ReportListView::ColumnTitle(int column) const {
    return column >= 0 && column < ColumnCount() ? columns_[static_cast<std::size_t>(column)].title
                                                 : Text{};
}

int ReportListView::ColumnCount() const {
    return static_cast<int>(columns_.size());
}

int ReportListView::RowCount() const {
    return topLevelItemCount();
}

// A position below zero or past the last row appends. The caption fills column 0, and alignment is
// stored only for columns already in the tree; columns added later get it from GrowTreeTo.
int ReportListView::InsertRow(const Text& caption, int position) {
    const int count = topLevelItemCount();
    if (position < 0 || position > count)
        position = count;
    auto* item = new QTreeWidgetItem;
    item->setText(0, TextToQString(caption));
    for (int column = 0; column < QTreeWidget::columnCount(); ++column) {
        const Qt::Alignment alignment = columns_[static_cast<std::size_t>(column)].alignment;
        if (!IsDefaultAlignment(alignment))
            item->setTextAlignment(column, alignment | Qt::AlignVCenter);
    }
    insertTopLevelItem(position, item);
    return position;
}

// A missing row or negative column is ignored; a recorded column not yet in the tree first brings
// every column up to it into the tree.
void ReportListView::SetCellText(int row, int column, const Text& text) {
    QTreeWidgetItem* item = topLevelItem(row);
    if (!item || column < 0)
        return;
    if (column >= QTreeWidget::columnCount() && column < ColumnCount())
        GrowTreeTo(column + 1);
    item->setText(column, TextToQString(text));
}

Text ReportListView::CellText(int row, int column) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    return item && column >= 0 ? QStringToText(item->text(column)) : Text{};
}

void ReportListView::DeleteAllRows() {
    clear();
}

// A stop-gap over the item tree until the list is a view over a model: the rows are still made
// one by one, but handed to the tree in a single call.
void ReportListView::SetRows(std::vector<std::vector<Text>> rows) {
    // Cells past the recorded columns are dropped, and a cell in a recorded column not yet shown
    // grows the tree to include it before its text is set.
    clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(rows.size()));
    for (const std::vector<Text>& cells : rows) {
        auto* item = new QTreeWidgetItem;
        for (std::size_t column = 0; column < cells.size(); ++column) {
            const int c = static_cast<int>(column);
            if (c >= QTreeWidget::columnCount() && c < ColumnCount())
                GrowTreeTo(c + 1);
            if (c < QTreeWidget::columnCount())
                item->setText(c, TextToQString(cells[column]));
        }
        // Alignment is applied after the row's cells, so it covers any columns this row just
        // brought into the tree.
        for (int column = 0; column < QTreeWidget::columnCount(); ++column) {
            const Qt::Alignment alignment = columns_[static_cast<std::size_t>(column)].alignment;
            if (!IsDefaultAlignment(alignment))
                item->setTextAlignment(column, alignment | Qt::AlignVCenter);
        }
        items.append(item);
    }
    addTopLevelItems(items);
}

// Gives -1 when nothing is selected; with cell selection it is the row of the first selected cell.
int ReportListView::SelectedRow() const {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? -1 : indexOfTopLevelItem(selected.first());
}

void ReportListView::SelectRow(int index) {
    // -1 clears the selection; any other index with no row does nothing.
    if (index == -1) {
        clearSelection();
        return;
    }
    QTreeWidgetItem* item = topLevelItem(index);
    if (!item)
        return;
    // Making a row current normally scrolls it into view; the list must stay where it is.
    const int vertical = verticalScrollBar()->value();
    const int horizontal = horizontalScrollBar()->value();
    const bool autoScrolling = hasAutoScroll();
    setAutoScroll(false);
    selectionModel()->setCurrentIndex(indexFromItem(item, 0), QItemSelectionModel::ClearAndSelect |
                                                                  QItemSelectionModel::Rows);
    setAutoScroll(autoScrolling);
    verticalScrollBar()->setValue(vertical);
    horizontalScrollBar()->setValue(horizontal);
}

} // namespace veltrane
