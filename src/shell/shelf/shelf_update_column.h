#pragma once
// The shelf's update checks in the window: the added column "更新" ("3 章新", "1 章待更新", or
// why a book could not be checked) with the newest chapter's title as the row's tooltip, the
// context-menu items "检查更新" (the selected book), "检查全部更新" and "更新下载", the checkable
// items "有更新的书排在前面" and "启动时检查书架更新" (on unless turned off), and a check of the
// whole shelf in the background once the window has shown (ShelfUpdates decides whether one is
// due). Everything shown comes from ShelfUpdates and the shelf the reader lists; the column never
// reads its own cells to find a book.

#include <QObject>

class QAction;
class QWidget;

namespace veltrane {

class BookshelfPanel;
class Reader;
class ShelfUpdates;

class ShelfUpdateColumn : public QObject {
    Q_OBJECT
public:
    // `window` is watched for its first show.
    ShelfUpdateColumn(QWidget& window, BookshelfPanel& shelf, Reader& reader,
                      ShelfUpdates& updates);

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void AddMenuItems();
    void CheckSelectedBook();
    void FillColumn();

    QWidget& window_;
    BookshelfPanel& shelf_;
    Reader& reader_;
    ShelfUpdates& updates_;
    int column_ = -1; // the list's "更新" column
    QAction* newsFirst_ = nullptr;
    bool shown_ = false;
};

} // namespace veltrane
