#pragma once
// What the shelf knows of its books' updates, and the checks that learn it: the last check of
// each book (books.db's shelf tables), a check of one book or of the whole shelf on the event
// loop, the check of the whole shelf that a start runs when the last one is old enough, and the
// reader's choice to list the books with news first (kept in reader.ini). The window's "更新"
// column and its menu only show this and pass the reader's clicks on. The reader's workflows mark
// the placeholders they show in the same books.db.

#include "reading/preferences/reader_ini.h"
#include "reading/shelf/shelf_update_check.h"
#include "store/shelf_update_store.h"

#include <QObject>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace veltrane {

class BookStore;
class Reader;

// A start within this time after a check of the whole shelf does not check again by itself.
inline constexpr std::chrono::minutes kShelfCheckPause{30};

class ShelfUpdates : public QObject {
    Q_OBJECT
public:
    // `copies` is the downloads' open books.db, or null. Without books.db nothing is checked.
    ShelfUpdates(Reader& reader, std::string dataDirectory, BookStore* copies,
                 QObject* parent = nullptr);
    ~ShelfUpdates() override;

    [[nodiscard]] bool IsOpen() const { return updates_.IsOpen(); }
    // The last check of a shelved book; null when it was never checked.
    [[nodiscard]] const ShelfCheck* CheckOf(const ShelfEntry& entry) const;
    // Reads the checks again: a display may have marked a placeholder meanwhile.
    void ReloadChecks();

    void CheckBook(const ShelfEntry& entry);
    void CheckWholeShelf();
    // Checks the whole shelf unless its last check ended less than kShelfCheckPause ago.
    void CheckIfDue();
    [[nodiscard]] bool Checking() const { return check_ && check_->Running(); }

    // The reader's settings file these choices live in.
    [[nodiscard]] const ReaderIni& Settings() const { return settings_; }
    [[nodiscard]] bool NewsFirst() const { return newsFirst_; }
    // Lists the books with news first, or in the table's order, and keeps the choice.
    void SetNewsFirst(bool on);

signals:
    // A book's check ended, or the checks were read again: what the column shows may change.
    void ChecksChanged();
    // A check ended.
    void CheckFinished();
    // The reader chose whether books with news come first.
    void NewsFirstChanged(bool on);

private:
    void Check(std::vector<ShelvedBook> books, std::map<Text, SiteProfile> sites, bool wholeShelf);
    void ApplyOrder();

    Reader& reader_;
    std::string dataDirectory_;
    BookStore* copies_;
    ReaderIni settings_;
    ShelfUpdateStore updates_;
    std::map<std::pair<Text, Text>, ShelfCheck> checks_; // by site and book name
    std::unique_ptr<UpdateCheck> check_;
    bool newsFirst_ = false;
};

} // namespace veltrane
