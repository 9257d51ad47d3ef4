/*
 * Keeps the bookshelf entries in the bookmark table through one shared record set. Each method
 * opens the table or a parameterised statement on it, and the writing methods change whatever
 * record that left current before calling Update. CountOf is both the existence test and the
 * cursor placement for WriteBookmark and MoveToSite, so those writes reach the first record
 * matching the book and site.
 */
#include "reading/shelf/shelf_store.h"

#include "store/record_set_store.h"
#include "text/codepage.h"

namespace veltrane {
namespace {

const Text& ShelfTable() {
    static const Text table = Gb("书签列表");
    return table;
}

// Whether the book is on the shelf, before an add, a bookmark write or a move.
const Text& ExistenceTest() {
    static const Text statement = Gb("select * from 书签列表 where 书籍名称 = ? and 书库 = ?");
    return statement;
}

const Text& DeletionQuery() {
    static const Text statement = Gb("Select * from 书签列表 WHERE 书籍名称 = ? and 书库 = ?");
    return statement;
}

const Text& BookmarkQuery() {
    static const Text statement = Gb("SELECT * FROM 书签列表 where 书籍名称=? and 书库 = ?");
    return statement;
}

// At close, only the name is asked for: a book shelved from any site is not offered again.
const Text& NameTest() {
    static const Text statement = Gb("select * from 书签列表 where 书籍名称 = ?");
    return statement;
}

} // namespace

std::vector<ShelfEntry> ShelfStore::Entries() {
    store_.OpenTable(ShelfTable());
    return ReadShelfEntries(store_);
}

int ShelfStore::CountOf(const Text& bookName, const Text& siteName) {
    store_.OpenStatement(ExistenceTest(), {bookName, siteName});
    // The statement stays open on the record set after the count, which the writing methods below
    // rely on.
    return store_.RecordCount();
}

int ShelfStore::CountNamed(const Text& bookName) {
    store_.OpenStatement(NameTest(), {bookName});
    return store_.RecordCount();
}

std::optional<ShelfEntry> ShelfStore::Find(const Text& bookName, const Text& siteName) {
    store_.OpenStatement(BookmarkQuery(), {bookName, siteName});
    if (store_.RecordCount() < 1)
        return std::nullopt;
    return ReadShelfEntry(store_);
}

void ShelfStore::Add(const ShelfEntry& entry) {
    store_.OpenTable(ShelfTable());
    store_.AddRecord();
    WriteShelfEntry(store_, entry);
    // Nothing here checks for a duplicate; Bookshelf::Add tests CountOf before calling this.
    store_.Update();
}

bool ShelfStore::WriteBookmark(const Text& bookName, const Text& siteName, const Text& chapterTitle,
                               int chapterIndex) {
    // A count of 0 or -1 writes nothing; otherwise the first matching record, left current by
    // CountOf, takes the title and the index as text.
    if (CountOf(bookName, siteName) <= 0)
        return false;
    WriteShelfColumn(store_, ShelfColumn::ChapterTitle, chapterTitle);
    WriteShelfColumn(store_, ShelfColumn::ChapterIndex, NumberToText(chapterIndex));
    store_.Update();
    return store_.RecordCount() > 0;
}

void ShelfStore::Delete(const Text& bookName, const Text& siteName) {
    store_.OpenStatement(DeletionQuery(), {bookName, siteName});
    // Only the current record goes, so a second entry with the same book and site stays on the
    // shelf.
    store_.DeleteCurrent();
    store_.Update();
}

bool ShelfStore::MoveToSite(const Text& bookName, const Text& oldSite, const Text& newSite,
                            const Text& bookId, const Text& bookSubId) {
    // As in WriteBookmark, the record CountOf left current is the one moved, keeping its bookmark
    // columns.
    if (CountOf(bookName, oldSite) <= 0)
        return false;
    WriteShelfColumn(store_, ShelfColumn::SiteName, newSite);
    WriteShelfColumn(store_, ShelfColumn::BookId, bookId);
    WriteShelfColumn(store_, ShelfColumn::BookSubId, bookSubId);
    store_.Update();
    return true;
}

} // namespace veltrane
