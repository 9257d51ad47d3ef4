#pragma once
// The bookshelf: its entries in db1.mdb (through ShelfStore), the shelf list that shows them in
// the order asked for, adding, deleting and loading a bookmark, the bookmark that follows the
// open book, and the place in the chapter that comfort.db keeps beside each shelved book.

#include "reading/book/open_book.h"
#include "reading/shelf/shelf_entry.h"
#include "reading/shelf/shelf_store.h"
#include "text/text.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace veltrane {

class ReaderView;
class RecordSetStore;
class SearchFlow;
struct BookToDownload;

class Bookshelf : public OpenBookShelf {
public:
    // readerStore is bound to db1.mdb, siteStore to sk.mdb; a bookmark loaded selects its site
    // in `search`'s chooser.
    Bookshelf(ReaderView& view, RecordSetStore& readerStore, RecordSetStore& siteStore,
              SearchFlow& search, OpenBook& book);

    // The order the shelf is listed in, from its entries in the table's order; unset, the
    // table's order itself. It applies from the next listing; Reorder lists the shelf as last
    // read again at once, with the selected entry still selected.
    using Order = std::function<std::vector<ShelfEntry>(std::vector<ShelfEntry>)>;
    void SetOrder(Order order) { order_ = std::move(order); }
    void Reorder();
    void Refresh() override;
    // The shelf as last listed: entry k is row k of the shelf list.
    [[nodiscard]] const std::vector<ShelfEntry>& Listed() const { return listed_; }
    [[nodiscard]] std::optional<ShelfEntry> SelectedEntry() const;
    // The book of the selected shelf row, as its entry and its site's profile give it; nothing
    // when no row is selected or its entry is gone. The profile is empty for an unknown site.
    [[nodiscard]] std::optional<BookToDownload> SelectedBook();

    void Add();
    void DeleteSelected();
    void LoadSelected();
    // At close: offers to put the open book on the shelf when its name is not there.
    void OfferShelvingOnClose();

    // The place in the chapter: comfort.db keeps it for each shelved book beside its bookmark
    // (empty: places are not kept). It is written when the bookmark is, when the reader leaves
    // the book for another and when KeepPlace is called (the window does at its close).
    void SetPlaceFile(std::string databasePath) { placeFile_ = std::move(databasePath); }

    // What the open book asks of the shelf.
    [[nodiscard]] bool Shelved() const override;
    void KeepPlace() override;
    void ChapterShown() override;
    void BookMoved(const Text& oldSite, const FoundBook& target) override;

private:
    // The book and site names of the selected shelf entry; both empty with none selected.
    [[nodiscard]] std::pair<Text, Text> SelectedKey() const;
    // Writes the place in the chapter shown for the open book.
    void SaveCurrentPlace();

    ReaderView& view_;
    RecordSetStore& siteStore_;
    SearchFlow& search_;
    OpenBook& book_;
    ShelfStore store_;
    std::string placeFile_;
    Order order_;
    std::vector<ShelfEntry> stored_; // the shelf as last read, in the table's order
    std::vector<ShelfEntry> listed_; // in the order shown
};

} // namespace veltrane
