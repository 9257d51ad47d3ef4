#pragma once
// The bookshelf as db1.mdb keeps it: the only place that speaks to 书签列表. Each statement keeps
// the exact text the reader has always sent; book and site names are bound to its `?`, never
// spliced in. The store works on the reader's own record set, whose snapshot it leaves on the
// rows it last opened.

#include "reading/shelf/shelf_entry.h"
#include "text/text.h"

#include <optional>
#include <vector>

namespace veltrane {

class RecordSetStore;

class ShelfStore {
public:
    explicit ShelfStore(RecordSetStore& readerStore) : store_(readerStore) {}

    // Every entry, in the table's order.
    [[nodiscard]] std::vector<ShelfEntry> Entries();
    // How many entries the book has on the site; -1 when the shelf cannot be read.
    [[nodiscard]] int CountOf(const Text& bookName, const Text& siteName);
    // How many entries have the book's name, whatever their site; -1 when unreadable.
    [[nodiscard]] int CountNamed(const Text& bookName);
    // The first entry of the book on the site, as a bookmark loads it.
    [[nodiscard]] std::optional<ShelfEntry> Find(const Text& bookName, const Text& siteName);
    void Add(const ShelfEntry& entry);
    // Writes the chapter last shown into the book's entry; false when the book is not shelved.
    bool WriteBookmark(const Text& bookName, const Text& siteName, const Text& chapterTitle,
                       int chapterIndex);
    // Deletes the first entry of the book on the site.
    void Delete(const Text& bookName, const Text& siteName);
    // The book's entry moves to another site's copy of it (换源); false when it has none.
    bool MoveToSite(const Text& bookName, const Text& oldSite, const Text& newSite,
                    const Text& bookId, const Text& bookSubId);

private:
    RecordSetStore& store_;
};

} // namespace veltrane
