#pragma once
// The shelf's update checks in the window: the added column "更新" ("3 章新", "1 章待更新", or
// why a book could not be checked) with the newest chapter's title as the row's tooltip, the
// context-menu items "检查更新" (the selected book), "检查全部更新" and "更新下载", and a check of
// the whole shelf in the background once the window has shown, unless the last one ended less
// than kShelfCheckPause ago. The checks run on the window's event loop and never block it. The
// checkable item "有更新的书排在前面" lists the books with news first (kept in reader.ini; off,
// the shelf keeps the table's order). The reader's workflows mark the placeholders the window
// shows in the same books.db, and the column follows at the shelf's next listing.

#include "reading/update_check.h"
#include "store/shelf_update_store.h"

#include <QObject>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <utility>

class QAction;

namespace veltrane {

class BookshelfPanel;
class BookStore;
class Reader;

// A restart within this time after a check of the whole shelf does not check again by itself.
inline constexpr std::chrono::minutes kShelfCheckPause{30};

class ShelfUpdates : public QObject {
    Q_OBJECT
public:
    // `window` is watched for its first show. `copies` is the downloads' open books.db, or null.
    ShelfUpdates(QWidget& window, BookshelfPanel& shelf, Reader& reader,
                 const std::string& dataDirectory, BookStore* copies);
    ~ShelfUpdates() override;

    void CheckSelectedBook();
    void CheckWholeShelf();
    [[nodiscard]] bool Checking() const { return check_ && check_->Running(); }
    // Lists the books with news first, or in the table's order, and keeps the choice.
    void SetNewsFirst(bool on);
    [[nodiscard]] bool NewsFirst() const;

signals:
    // A check ended; the column shows its outcome.
    void CheckFinished();

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void CheckIfDue();
    void Check(std::vector<ShelvedBook> books, bool wholeShelf);
    void FillColumn();
    void ReloadChecks();
    void ApplyOrder();
    [[nodiscard]] std::vector<ShelfEntry> ShelfEntries() const;
    [[nodiscard]] const ShelfCheck* CheckOfRow(int row) const;

    QWidget& window_;
    BookshelfPanel& shelf_;
    Reader& reader_;
    std::string dataDirectory_;
    BookStore* copies_;
    ShelfUpdateStore updates_;
    std::map<std::pair<Text, Text>, ShelfCheck> checks_; // by site and book name
    std::unique_ptr<UpdateCheck> check_;
    int column_ = -1; // the list's "更新" column
    QAction* newsFirst_ = nullptr;
    bool shown_ = false;
};

} // namespace veltrane
