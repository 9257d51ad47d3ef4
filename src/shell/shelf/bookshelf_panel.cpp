/*
 * Builds the bookshelf panel: the shelf list, its four buttons and a context menu of download,
 * export and delete actions. The event filter is installed on both the list and its viewport
 * because mouse requests arrive at the viewport, in viewport coordinates, and keyboard requests at
 * the list itself. Both kinds go through OpenContextMenu, which makes the row current before the
 * menu pops up.
 */
#include "shell/shelf/bookshelf_panel.h"

#include "shell/panel_controls.h"
#include "shell/widgets/report_list_view.h"
#include "shell/window_layout.h"

#include <QContextMenuEvent>
#include <QMenu>

namespace veltrane {

BookshelfPanel::BookshelfPanel(QWidget* parent) : QGroupBox(QStringLiteral("我的书架"), parent) {
    setObjectName(QStringLiteral("分组框我的书架"));
    MakeFloatingPanel(this);
    list_ = new ReportListView(QStringLiteral("超级列表框书架"), true, this);
    list_->setGeometry(layout::kBookshelfList);
    list_->AddColumns(kBookshelfListColumns);
    add_ = MakeButton(this, QStringLiteral("按钮加入书架"), QStringLiteral("加入书架"),
                      layout::kShelfAddButton);
    load_ = MakeButton(this, QStringLiteral("按钮载入书签"), QStringLiteral("载入书签"),
                       layout::kShelfLoadButton);
    delete_ = MakeButton(this, QStringLiteral("按钮删除书签"), QStringLiteral("删除书签"),
                         layout::kShelfDeleteButton);
    close_ = MakeButton(this, QStringLiteral("按钮关闭"), QStringLiteral("关闭"),
                        layout::kShelfCloseButton);
    BuildContextMenu();
}

void BookshelfPanel::BuildContextMenu() {
    // The menu is a child of the list, so Qt destroys it with the list; its actions stay reachable
    // through the accessors.
    menu_ = new QMenu(list_);
    menu_->setObjectName(QStringLiteral("菜单书架"));
    const auto add = [this](const char* name, const char* text) {
        QAction* action = menu_->addAction(QString::fromUtf8(text));
        action->setObjectName(QString::fromUtf8(name));
        return action;
    };
    download_ = add("菜单下载全书", "下载全书");
    exportEpub_ = add("菜单导出EPUB", "导出 EPUB…");
    exportTxt_ = add("菜单导出TXT", "导出 TXT…");
    menu_->addSeparator();
    deleteDownload_ = add("菜单删除下载", "删除下载");
    list_->installEventFilter(this);
    list_->viewport()->installEventFilter(this);
}

bool BookshelfPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ContextMenu)
        return QGroupBox::eventFilter(watched, event);
    const auto* request = static_cast<QContextMenuEvent*>(event);
    // Positions from a viewport event are what indexAt expects, so the row under the pointer is
    // found directly.
    if (watched == list_->viewport() && request->reason() == QContextMenuEvent::Mouse) {
        OpenContextMenu(list_->indexAt(request->pos()), request->pos());
        return true;
    }
    if (watched == list_ && request->reason() == QContextMenuEvent::Keyboard) {
        const QModelIndex row = list_->currentIndex();
        // Only a current row that is also selected gets a menu; the event is consumed either way,
        // so no other handler opens a menu for it.
        if (row.isValid() && list_->selectionModel()->isSelected(row))
            OpenContextMenu(row, list_->visualRect(row).bottomLeft());
        return true;
    }
    return QGroupBox::eventFilter(watched, event);
}

void BookshelfPanel::OpenContextMenu(const QModelIndex& row, const QPoint& viewportPos) {
    if (!row.isValid())
        return;
    // Making the clicked row current moves to it, so a right click on another row opens the menu
    // for that row.
    list_->setCurrentIndex(row);
    menu_->popup(list_->viewport()->mapToGlobal(viewportPos));
}

} // namespace veltrane
