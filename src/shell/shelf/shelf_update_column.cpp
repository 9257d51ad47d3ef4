#include "shell/shelf/shelf_update_column.h"

#include "reading/reader.h"
#include "reading/shelf/shelf_update_news.h"
#include "reading/shelf/shelf_updates.h"
#include "shell/shelf/bookshelf_panel.h"
#include "shell/widgets/report_list_view.h"
#include "text/codepage.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QSignalBlocker>
#include <QTimer>

namespace veltrane {
namespace {

constexpr int kColumnWidth = 110;

QAction* AddAction(QMenu& menu, const char* name, const char* text) {
    QAction* action = menu.addAction(QString::fromUtf8(text));
    action->setObjectName(QString::fromUtf8(name));
    return action;
}

// The entry the shelf lists at `row`; null outside the listing.
const ShelfEntry* EntryOfRow(const Reader& reader, int row) {
    const std::vector<ShelfEntry>& shelf = reader.ShelfListed();
    if (row < 0 || static_cast<std::size_t>(row) >= shelf.size())
        return nullptr;
    return &shelf[static_cast<std::size_t>(row)];
}

} // namespace

ShelfUpdateColumn::ShelfUpdateColumn(QWidget& window, BookshelfPanel& shelf, Reader& reader,
                                     ShelfUpdates& updates)
    : QObject(&updates), window_(window), shelf_(shelf), reader_(reader), updates_(updates) {
    ReportListView& list = shelf_.List();
    column_ = list.ColumnCount();
    list.AddColumn(Gb("更新"), kColumnWidth, Qt::AlignLeft | Qt::AlignVCenter);
    // A listing may follow a chapter display that marked a placeholder: the checks are read
    // afresh, which fills the column.
    connect(list.model(), &QAbstractItemModel::modelReset, &updates_, &ShelfUpdates::ReloadChecks);
    connect(list.model(), &QAbstractItemModel::rowsInserted, this, &ShelfUpdateColumn::FillColumn);
    connect(&updates_, &ShelfUpdates::ChecksChanged, this, &ShelfUpdateColumn::FillColumn);
    list.SetRowToolTip([this](int row) {
        const ShelfEntry* entry = EntryOfRow(reader_, row);
        const ShelfCheck* check = entry ? updates_.CheckOf(*entry) : nullptr;
        return check ? QString::fromStdString(Gb18030ToUtf8(check->newestTitle)) : QString();
    });
    AddMenuItems();
    FillColumn();
    window_.installEventFilter(this);
}

void ShelfUpdateColumn::AddMenuItems() {
    QMenu& menu = shelf_.ContextMenu();
    menu.addSeparator();
    connect(AddAction(menu, "菜单检查更新", "检查更新"), &QAction::triggered, this,
            &ShelfUpdateColumn::CheckSelectedBook);
    connect(AddAction(menu, "菜单检查全部更新", "检查全部更新"), &QAction::triggered, &updates_,
            &ShelfUpdates::CheckWholeShelf);
    // A download of a book with a copy fetches only what the copy lacks or holds as placeholders.
    connect(AddAction(menu, "菜单更新下载", "更新下载"), &QAction::triggered,
            &shelf_.DownloadAction(), &QAction::trigger);
    menu.addSeparator();
    newsFirst_ = AddAction(menu, "菜单有更新的书排在前面", "有更新的书排在前面");
    newsFirst_->setCheckable(true);
    newsFirst_->setChecked(updates_.NewsFirst());
    connect(newsFirst_, &QAction::triggered, &updates_, &ShelfUpdates::SetNewsFirst);
    // The item shows the choice, whoever made it.
    connect(&updates_, &ShelfUpdates::NewsFirstChanged, newsFirst_, [this](bool on) {
        const QSignalBlocker quiet(newsFirst_);
        newsFirst_->setChecked(on);
    });
    QAction* atStart = AddAction(menu, "菜单启动时检查书架更新", "启动时检查书架更新");
    atStart->setCheckable(true);
    atStart->setChecked(updates_.Settings().CheckShelfAtStart());
    // Read afresh each time the menu opens: another window on the directory may have changed it.
    connect(&menu, &QMenu::aboutToShow, atStart, [this, atStart] {
        const QSignalBlocker quiet(atStart);
        atStart->setChecked(updates_.Settings().CheckShelfAtStart());
    });
    connect(atStart, &QAction::triggered, this,
            [this](bool on) { (void)updates_.Settings().SetCheckShelfAtStart(on); });
}

bool ShelfUpdateColumn::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_ && event->type() == QEvent::Show && !shown_) {
        shown_ = true;
        // After the window has painted: the check never delays it. The reader may have turned
        // the check at start off (a slow or metered connection).
        if (updates_.Settings().CheckShelfAtStart())
            QTimer::singleShot(0, &updates_, &ShelfUpdates::CheckIfDue);
    }
    return QObject::eventFilter(watched, event);
}

void ShelfUpdateColumn::CheckSelectedBook() {
    if (const std::optional<ShelfEntry> entry = reader_.SelectedShelfEntry())
        updates_.CheckBook(*entry);
}

void ShelfUpdateColumn::FillColumn() {
    ReportListView& list = shelf_.List();
    for (int row = 0; row < list.RowCount(); ++row) {
        const ShelfEntry* entry = EntryOfRow(reader_, row);
        const ShelfCheck* check = entry ? updates_.CheckOf(*entry) : nullptr;
        list.SetCellText(row, column_, check ? ShelfNewsText(*check) : Text());
    }
}

} // namespace veltrane
