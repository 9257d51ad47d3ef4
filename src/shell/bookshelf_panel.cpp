/*
 * Builds the floating bookshelf group box at fixed pixel positions: a four-column list with four
 * buttons under it, and a context menu for downloading, exporting and deleting a download.
 * eventFilter takes the context-menu requests of the list and its viewport. A mouse request opens
 * the menu at the row under the pointer, and a keyboard request opens it under the current
 * selected row. Both make that row current, so the menu's actions work on it.
 */
#include "shell/bookshelf_panel.h"

#include "shell/panel_controls.h"
#include "shell/report_list_view.h"
#include "text/codepage.h"

#include <QContextMenuEvent>
#include <QMenu>

namespace veltrane {

BookshelfPanel::BookshelfPanel(QWidget* parent) : QGroupBox(QStringLiteral("我的书架"), parent) {
    setObjectName(QStringLiteral("分组框我的书架"));
    MakeFloatingPanel(this);
    list_ = new ReportListView(QStringLiteral("超级列表框书架"), true, this);
    list_->setGeometry(0, 16, 472, 272);
    list_->AddColumn(Gb("书籍名称"), 100, Qt::AlignLeft);
    list_->AddColumn(Gb("作者"), 100, Qt::AlignHCenter);
    list_->AddColumn(Gb("书签"), 200, Qt::AlignHCenter);
    list_->AddColumn(Gb("书库"), 70, Qt::AlignLeft);
    add_ = MakeButton(this, QStringLiteral("按钮加入书架"), QStringLiteral("加入书架"),
                      {24, 296, 72, 24});
    load_ = MakeButton(this, QStringLiteral("按钮载入书签"), QStringLiteral("载入书签"),
                       {136, 296, 72, 24});
    delete_ = MakeButton(this, QStringLiteral("按钮删除书签"), QStringLiteral("删除书签"),
                         {248, 296, 72, 24});
    close_ =
        MakeButton(this, QStringLiteral("按钮关闭"), QStringLiteral("关闭"), {368, 296, 72, 24});
    BuildContextMenu();
}

void BookshelfPanel::BuildContextMenu() {
    menu_ = new QMenu(list_);
    menu_->setObjectName(QStringLiteral("菜单书架"));
    // Each action gets an object name as well as its shown text.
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
    // Both filters are needed: mouse context events go to the viewport, keyboard ones to the list
    // itself.
    list_->installEventFilter(this);
    list_->viewport()->installEventFilter(this);
}

bool BookshelfPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ContextMenu)
        return QGroupBox::eventFilter(watched, event);
    const auto* request = static_cast<QContextMenuEvent*>(event);
    if (watched == list_->viewport() && request->reason() == QContextMenuEvent::Mouse) {
        OpenContextMenu(list_->itemAt(request->pos()), request->pos());
        // Consumed even when no row is under the pointer, so no other context menu appears there.
        return true;
    }
    if (watched == list_ && request->reason() == QContextMenuEvent::Keyboard) {
        QTreeWidgetItem* item = list_->currentItem();
        if (item && item->isSelected())
            OpenContextMenu(item, list_->visualItemRect(item).bottomLeft());
        // Consumed as well when there is no selected current row; the menu then just stays closed.
        return true;
    }
    return QGroupBox::eventFilter(watched, event);
}

void BookshelfPanel::OpenContextMenu(QTreeWidgetItem* item, const QPoint& viewportPos) {
    if (!item)
        return;
    // The row becomes current before the menu shows, so the action handlers find it as the current
    // item.
    list_->setCurrentItem(item);
    menu_->popup(list_->viewport()->mapToGlobal(viewportPos));
}

} // namespace veltrane
