#pragma once
// One entry of the bookshelf: a row of the bookmark table 书签列表 of db1.mdb. The table's
// columns are read by their position, here only.

#include "text/text.h"

#include <vector>

namespace veltrane {

class RecordSetStore;

// The columns of 书签列表 in table order.
enum class ShelfColumn : int {
    BookName = 0,     // 书籍名称
    Author = 1,       // 作者
    BookId = 2,       // 书号
    ChapterTitle = 3, // 书签: the title of the chapter last shown
    BookSubId = 4,    // 书号前缀
    ChapterIndex = 5, // 章节序号: the index of the chapter last shown, as text
    SiteName = 6,     // 书库
};

struct ShelfEntry {
    Text bookName;
    Text author;
    Text bookId;
    Text chapterTitle;
    Text bookSubId;
    Text chapterIndex;
    Text siteName;
    bool operator==(const ShelfEntry&) const = default;
};

// The chapter index an entry keeps (its 章节序号): the leading decimal number, which may be -1
// (a book shelved before any chapter was shown, which stands before the first); 0 when it has
// none or when the number does not fit a chapter index.
[[nodiscard]] int SavedChapterIndex(const Text& saved);

// The entry at the store's current record; every field empty when there is none.
[[nodiscard]] ShelfEntry ReadShelfEntry(const RecordSetStore& store);
// Every entry from the current record to the last, in the order the store gives them.
[[nodiscard]] std::vector<ShelfEntry> ReadShelfEntries(RecordSetStore& store);
// Writes one column of the current record.
void WriteShelfColumn(RecordSetStore& store, ShelfColumn column, const Text& value);
// Writes every column of the current record.
void WriteShelfEntry(RecordSetStore& store, const ShelfEntry& entry);

} // namespace veltrane
