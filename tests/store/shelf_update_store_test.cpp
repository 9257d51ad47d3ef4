// The update checks' tables in a real books.db: added beside the downloads' tables without
// touching them or the file's version, refused on a file that is not a books.db, and read back
// as written.

#include "store/shelf_update_store.h"

#include "db_probe.h"
#include "store/book_store.h"
#include "support/temp_dir.h"
#include "text/codepage.h"

#include <fstream>
#include <gtest/gtest.h>

namespace veltrane::test {
namespace {

OfflineBook OneBook() {
    OfflineBook book;
    book.siteName = Gb("书库");
    book.bookName = Gb("书");
    book.chapterListUrl = "http://x/list";
    for (int k = 0; k < 3; ++k)
        book.chapters.push_back({k, Gb("第") + NumberToText(k + 1) + Gb("章"),
                                 "http://x/" + std::to_string(k), "", false, false, 0});
    return book;
}

TEST(ShelfUpdateStore, AddsItsTablesAndLeavesTheDownloadsAndTheVersionAsTheyWere) {
    TempDir dir;
    const std::string file = dir.File("books.db");
    {
        BookStore books;
        ASSERT_TRUE(books.Open(file));
        ASSERT_TRUE(books.SaveCatalogue(OneBook(), {"0", "1", "2"}));
    }
    // Taken before Open, to show afterwards that Open left the chapters untouched.
    const auto chapters = Query(file, "SELECT * FROM chapters ORDER BY idx");
    ShelfUpdateStore updates;
    ASSERT_TRUE(updates.Open(file)) << updates.LastError();
    // Still the version BookStore wrote; adding the update tables does not change it.
    EXPECT_EQ(Query(file, "PRAGMA user_version"), (std::vector<std::vector<std::string>>{{"2"}}));
    EXPECT_EQ(Query(file, "SELECT * FROM chapters ORDER BY idx"), chapters);
    BookStore reader;
    // A read-only BookStore still accepts the file with the extra tables.
    EXPECT_TRUE(reader.Open(file, BookStoreAccess::ReadOnly)) << reader.LastError();

    const std::vector<KnownChapter> known = {{Gb("第1章"), "http://x/0", ChapterKind::Real},
                                             {Gb("第2章"), "http://x/1", ChapterKind::Unknown}};
    ASSERT_TRUE(updates.SaveKnownCatalogue(Gb("书库"), Gb("书"), known));
    ASSERT_TRUE(updates.MarkChapter(Gb("书库"), Gb("书"), "http://x/1", ChapterKind::Placeholder));
    const std::vector<KnownChapter> read = updates.KnownCatalogue(Gb("书库"), Gb("书"));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1].kind, ChapterKind::Placeholder);

    ShelfCheck check;
    check.siteName = Gb("书库");
    check.bookName = Gb("书");
    check.checkedAt = 1700000000;
    check.outcome = CheckOutcome::SiteThrottled;
    check.newChapters = 2;
    check.newestTitle = Gb("第3章");
    check.detail = "HTTP 429";
    ASSERT_TRUE(updates.SaveCheck(check));
    // Every field of the check comes back equal.
    EXPECT_EQ(updates.LastCheck(Gb("书库"), Gb("书")), check);
    EXPECT_EQ(updates.Checks(), std::vector<ShelfCheck>{check});
    // Nothing is stored until SetLastShelfCheck, so this reads as empty.
    EXPECT_EQ(updates.LastShelfCheck(), std::nullopt);
    ASSERT_TRUE(updates.SetLastShelfCheck(1700000100));
    EXPECT_EQ(updates.LastShelfCheck(), 1700000100);
}

TEST(ShelfUpdateStore, RefusesAFileThatIsNotABooksDbAndLeavesItsBytes) {
    TempDir dir;
    const std::string file = dir.File("books.db");
    // An unrelated table and version 7 make a file Open must refuse; the bytes are compared before
    // and after.
    ASSERT_TRUE(Execute(file, "CREATE TABLE other (x); PRAGMA user_version = 7"));
    std::ifstream in(file, std::ios::binary);
    const std::string before((std::istreambuf_iterator<char>(in)), {});
    ShelfUpdateStore updates;
    EXPECT_FALSE(updates.Open(file));
    EXPECT_NE(updates.LastError().find("not a books.db"), std::string::npos) << updates.LastError();
    std::ifstream again(file, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), before);
}

} // namespace
} // namespace veltrane::test
