// Every store waits for a write lock another connection holds, up to the busy time-out, instead
// of failing at once: the window, a download and the profile tool share the files.

#include "store/book_store.h"
#include "store/database_files.h"
#include "store/db_probe.h"
#include "store/record_set_store.h"
#include "store/sqlite_handle.h"
#include "support/temp_dir.h"
#include "text/codepage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace veltrane {
namespace {

using namespace std::chrono_literals;
using Rows = std::vector<std::vector<std::string>>;

// Well inside the time-out, and long enough that a writer that does not wait fails.
constexpr auto kHeld = 300ms;
// Keeps the hold shorter than the busy time-out, so a store that waits gets the lock once the
// holder lets go; if kHeld grew past the time-out, every case would fail even with waiting.
static_assert(kHeld < std::chrono::milliseconds(kSqliteBusyTimeoutMs));

// One RecordSetStore connection runs four writes in order on a table seeded with one row, each
// while another connection holds the write lock for kHeld.
TEST(BusyTimeoutTest, TheRecordSetWaitsForAnotherWriter) {
    test::TempDir dir;
    const std::string file = dir.File("db1.mdb");
    ASSERT_TRUE(EnsureReaderDatabase(file));
    // The seeded row '旧书' is the one the second case finds and renames.
    ASSERT_TRUE(test::Execute(file, "insert into 书签列表 (书籍名称) values ('旧书')"));
    RecordSetStore store;
    store.Connect(file);

    struct Case {
        const char* what;
        std::function<void()> write;
        Rows after;
    };
    // The cases build on one another, so their order matters: after adding, the rows by rowid are
    // 旧书 then 斗破苍穹; after changing, 新书 then 斗破苍穹; after deleting the current record, only 斗破苍穹;
    // after deleting every record, none.
    const Case cases[] = {
        {"add a record",
         [&] {
             store.OpenTable(Gb("书签列表"));
             store.AddRecord();
             store.WriteText(0, Gb("斗破苍穹"));
             store.Update();
         },
         {{"旧书"}, {"斗破苍穹"}}},
        {"change a record",
         [&] {
             store.OpenStatement(Gb("select * from 书签列表 where 书籍名称 = ?"), {Gb("旧书")});
             store.WriteText(0, Gb("新书"));
             store.Update();
         },
         {{"新书"}, {"斗破苍穹"}}},
        {"delete the current record",
         [&] {
             store.OpenStatement(Gb("select * from 书签列表 where 书籍名称 = ?"), {Gb("新书")});
             store.DeleteCurrent();
         },
         {{"斗破苍穹"}}},
        {"delete every record",
         [&] {
             store.OpenTable(Gb("书签列表"));
             store.DeleteEveryRow();
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new holder for each case means every write meets a held lock; checking Locked first
        // keeps a case from passing without any lock to wait for.
        test::WriteLockHolder other(file, kHeld);
        ASSERT_TRUE(other.Locked());
        c.write();
        // The holder must let go cleanly before the query reads what the write committed.
        EXPECT_TRUE(other.Release());
        EXPECT_EQ(test::Query(file, "select 书籍名称 from 书签列表 order by rowid"), c.after);
    }
}

// BookStore is checked at three steps (opening, saving a catalogue and storing a chapter), each
// while another connection holds the write lock.
TEST(BusyTimeoutTest, TheBookStoreWaitsForAnotherWriter) {
    test::TempDir dir;
    const std::string file = dir.File("books.db");
    {
        BookStore made;
        ASSERT_TRUE(made.Open(file));
    }
    OfflineBook book;
    book.siteName = Gb("示例书库");
    book.bookName = Gb("斗破苍穹");
    book.chapterListUrl = "http://127.0.0.1:1/book/";
    OfflineChapter chapter;
    chapter.title = Gb("第一章");
    chapter.address = "http://127.0.0.1:1/book/1.html";
    book.chapters.push_back(chapter);
    BookStore store;
    {
        // A download in another process is committing a chapter while this one opens the file.
        test::WriteLockHolder other(file, kHeld);
        ASSERT_TRUE(other.Locked());
        ASSERT_TRUE(store.Open(file)) << store.LastError();
        EXPECT_TRUE(other.Release());
    }
    {
        test::WriteLockHolder other(file, kHeld);
        ASSERT_TRUE(other.Locked());
        EXPECT_TRUE(store.SaveCatalogue(book, {"1.html"})) << store.LastError();
        EXPECT_TRUE(other.Release());
    }
    {
        test::WriteLockHolder other(file, kHeld);
        ASSERT_TRUE(other.Locked());
        // The address is the one listed in the saved catalogue, and a result of 1 is expected
        // while the lock is held.
        EXPECT_EQ(store.StoreChapter(book.siteName, book.bookName, book.chapters[0].address,
                                     {Gb("第一章"), Gb("正文")}, 1700000000),
                  1)
            << store.LastError();
        EXPECT_TRUE(other.Release());
    }
    // One row is expected, since the catalogue lists a single chapter.
    EXPECT_EQ(test::Query(file, "select title, body from chapters"), (Rows{{"第一章", "正文"}}));
}

} // namespace
} // namespace veltrane
