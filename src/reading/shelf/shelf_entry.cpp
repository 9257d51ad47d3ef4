/*
 * Maps shelf entries to and from the bookmark table's columns by position. Reads walk the record
 * set forward from its current record. Writes fill each column of the current record and leave the
 * Update to the caller.
 */
#include "reading/shelf/shelf_entry.h"

#include "store/record_set_store.h"

#include <cmath>
#include <limits>

namespace veltrane {

int SavedChapterIndex(const Text& saved) {
    const double number = std::trunc(TextToNumber(saved));
    // Written negated so that NaN fails as well; NaN or a number outside the int range gives 0.
    // For example, "-1" stays -1 and "12.7" truncates to 12 before the cast.
    if (!(number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max()))
        return 0;
    return static_cast<int>(number);
}

ShelfEntry ReadShelfEntry(const RecordSetStore& store) {
    const auto read = [&](ShelfColumn column) { return store.ReadText(static_cast<int>(column)); };
    return {read(ShelfColumn::BookName),  read(ShelfColumn::Author),
            read(ShelfColumn::BookId),    read(ShelfColumn::ChapterTitle),
            read(ShelfColumn::BookSubId), read(ShelfColumn::ChapterIndex),
            read(ShelfColumn::SiteName)};
}

std::vector<ShelfEntry> ReadShelfEntries(RecordSetStore& store) {
    std::vector<ShelfEntry> entries;
    const int n = store.RecordCount();
    for (int i = 0; i < n; ++i) {
        entries.push_back(ReadShelfEntry(store));
        // The count is taken once before the walk, and each read is followed by a step forward, so
        // the store ends past the last record read.
        store.MoveNext();
    }
    return entries;
}

void WriteShelfColumn(RecordSetStore& store, ShelfColumn column, const Text& value) {
    store.WriteText(static_cast<int>(column), value);
}

void WriteShelfEntry(RecordSetStore& store, const ShelfEntry& entry) {
    WriteShelfColumn(store, ShelfColumn::BookName, entry.bookName);
    WriteShelfColumn(store, ShelfColumn::Author, entry.author);
    WriteShelfColumn(store, ShelfColumn::BookId, entry.bookId);
    WriteShelfColumn(store, ShelfColumn::ChapterTitle, entry.chapterTitle);
    WriteShelfColumn(store, ShelfColumn::BookSubId, entry.bookSubId);
    WriteShelfColumn(store, ShelfColumn::ChapterIndex, entry.chapterIndex);
    WriteShelfColumn(store, ShelfColumn::SiteName, entry.siteName);
}

} // namespace veltrane
