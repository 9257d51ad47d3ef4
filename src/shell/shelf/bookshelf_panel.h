#pragma once
// The bookshelf panel 分组框我的书架: the shelf list and its four buttons, and the list's context
// menu (right click or the menu key on a row) for the book's downloaded copy.

#include <QGroupBox>

class QAction;
class QMenu;
class QPushButton;
class QModelIndex;

namespace veltrane {

class ReportListView;

class BookshelfPanel : public QGroupBox {
    Q_OBJECT
public:
    explicit BookshelfPanel(QWidget* parent);

    ReportListView& List() { return *list_; }
    QPushButton& AddButton() { return *add_; }
    QPushButton& LoadButton() { return *load_; }
    QPushButton& DeleteButton() { return *delete_; }
    QPushButton& CloseButton() { return *close_; }
    QMenu& ContextMenu() { return *menu_; }
    QAction& DownloadAction() { return *download_; }
    QAction& ExportEpubAction() { return *exportEpub_; }
    QAction& ExportTxtAction() { return *exportTxt_; }
    QAction& DeleteDownloadAction() { return *deleteDownload_; }

private:
    void BuildContextMenu();
    // A right click opens the menu for the row under the pointer (selecting it), the menu key for
    // the selected row; without a row there is no menu.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void OpenContextMenu(const QModelIndex& row, const QPoint& viewportPos);

    ReportListView* list_;
    QPushButton* add_;
    QPushButton* load_;
    QPushButton* delete_;
    QPushButton* close_;
    QMenu* menu_ = nullptr;
    QAction* download_ = nullptr;
    QAction* exportEpub_ = nullptr;
    QAction* exportTxt_ = nullptr;
    QAction* deleteDownload_ = nullptr;
};

} // namespace veltrane
