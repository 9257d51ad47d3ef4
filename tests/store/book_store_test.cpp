/*
 * Tests BookStore against a real SQLite file in a temporary directory. Covered: saving catalogues,
 * storing chapter bodies by address, marking failures, loading books back, listing and deleting,
 * and how Open treats first-version, newer, foreign, empty and damaged files. Most tests call
 * SaveCatalogue first, then StoreChapter for addresses it listed, then read back through LoadBook,
 * ChapterStates or ListBooks. Some look at the file directly with test::Query and test::Execute,
 * outside the store. The fixture opens books.db before each of its tests. The BookStoreFile tests
 * build their files first and open them themselves.
 */
#include "store/book_store.h"

#include "store/db_probe.h"
#include "support/temp_dir.h"
#include "text/codepage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace veltrane {
namespace {

using test::TempDir;

// Chapter k gets index k, title 第 + (k+1) + 章, and address prefix + "c<k>.html". The default name
// holds both a single and a double quote; the first test reads it back unchanged through plain
// SQL.
OfflineBook Book(int chapters, const Text& name = Gb("斗破'苍穹\"")) {
    OfflineBook book;
    book.siteName = Gb("示例书库");
    book.bookId = "100";
    book.bookSubId = "1";
    book.bookName = name;
    book.author = Gb("天蚕土豆");
    book.chapterListUrl = "http://127.0.0.1:1/book/1/100/index.html";
    book.chapterUrlPrefix = "http://127.0.0.1:1/book/1/100/";
    for (int k = 0; k < chapters; ++k) {
        OfflineChapter c;
        c.index = k;
        c.title = Gb("第") + NumberToText(k + 1) + Gb("章");
        c.address = book.chapterUrlPrefix + "c" + NumberToText(k) + ".html";
        book.chapters.push_back(c);
    }
    return book;
}

std::vector<Text> Pages(const OfflineBook& book) {
    // Page names relative to the chapter prefix, one per chapter in catalogue order. SaveCatalogue
    // takes them beside the book, and PageAddresses returns them.
    std::vector<Text> pages;
    for (const OfflineChapter& c : book.chapters)
        pages.push_back("c" + NumberToText(c.index) + ".html");
    return pages;
}

StoredChapterPage PageOf(int k) {
    // Title and body both carry k, so any stored text can be matched back to its chapter. The
    // body's markup and &nbsp; must come back byte for byte.
    return {Gb("标题") + NumberToText(k), Gb("正文<br>&nbsp;第") + NumberToText(k) + Gb("段")};
}

class BookStoreTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so dir and file already exist when this Open runs.
    BookStoreTest() { EXPECT_TRUE(store.Open(file)); }

    void StoreAll(const OfflineBook& book) {
        // Each chapter is stored with fetch time 1700000000 + index. Every call must report
        // exactly one row written, which holds only while each address is listed once.
        for (const OfflineChapter& c : book.chapters)
            ASSERT_EQ(store.StoreChapter(book.siteName, book.bookName, c.address, PageOf(c.index),
                                         1700000000 + c.index),
                      1);
    }

    TempDir dir;
    std::string file = dir.File("books.db");
    BookStore store;
};

TEST_F(BookStoreTest, KeepsTheBookAndItsChaptersAsUtf8) {
    const OfflineBook book = Book(3);
    ASSERT_TRUE(store.SaveCatalogue(book, Pages(book)));
    ASSERT_EQ(store.StoreChapter(book.siteName, book.bookName, book.chapters[1].address, PageOf(1),
                                 1700000001),
              1);
    // Chapter 0 is left untouched, chapter 1 gets a copy, and chapter 2 is marked failed.
    ASSERT_TRUE(store.MarkChapterFailed(book.siteName, book.bookName, book.chapters[2].address));

    const std::optional<OfflineBook> loaded = store.LoadBook(book.siteName, book.bookName);
    ASSERT_TRUE(loaded);
    // Only chapter 1 gains body, stored flag and fetch time, and only chapter 2 gains the failed
    // flag. Equality of the whole OfflineBook shows nothing else changed.
    OfflineBook expected = book;
    expected.chapters[1].body = PageOf(1).body;
    expected.chapters[1].stored = true;
    expected.chapters[1].fetchedAt = 1700000001;
    expected.chapters[2].failed = true;
    EXPECT_EQ(*loaded, expected);
    EXPECT_EQ(store.PageAddresses(book.siteName, book.bookName), Pages(book));

    // Any SQLite tool reads the texts.
    EXPECT_EQ(test::Query(file, "SELECT name, author FROM books"),
              (std::vector<std::vector<std::string>>{{"斗破'苍穹\"", "天蚕土豆"}}));
    // Bodies and page titles are plain UTF-8 in their columns, readable without the store.
    EXPECT_EQ(test::Query(file, "SELECT page_title, body FROM chapters WHERE idx = 1"),
              (std::vector<std::vector<std::string>>{{"标题1", "正文<br>&nbsp;第1段"}}));
    // A store opened for writing leaves the file in WAL journal mode.
    EXPECT_EQ(test::Query(file, "PRAGMA journal_mode"),
              (std::vector<std::vector<std::string>>{{"wal"}}));
}

TEST_F(BookStoreTest, ANewCatalogueNeverDropsAStoredCopy) {
    OfflineBook book = Book(5);
    ASSERT_TRUE(store.SaveCatalogue(book, Pages(book)));
    OfflineBook stored = book;
    // Chapters 0 to 3 get copies, and chapter 4 is listed with none.
    stored.chapters.pop_back(); // chapter 4 is listed but has no copy yet
    StoreAll(stored);
    // The failed flag on chapter 0 must survive the new catalogue.
    ASSERT_TRUE(store.MarkChapterFailed(book.siteName, book.bookName, book.chapters[0].address));

    // Chapter 1 moved to another page and was renamed, chapters 3 and 4 are gone, every title
    // was renamed.
    book.chapters[1].address += "?v=2";
    book.chapters.resize(3);
    for (OfflineChapter& c : book.chapters)
        c.title += Gb("（修）");
    ASSERT_TRUE(store.SaveCatalogue(book, Pages(book)));

    // The old chapter 1 stays, unlisted, where it stood; the moved one is new; chapter 3 stays
    // unlisted at the end; chapter 4 had no copy and goes.
    const std::optional<OfflineBook> loaded = store.LoadBook(book.siteName, book.bookName);
    ASSERT_TRUE(loaded);
    struct Expected {
        Text title;
        bool stored;
        bool failed;
        Text body;
    };
    // An unlisted row keeps its old title with kUnlistedNote appended. Chapter 1 was first titled
    // 第2章 and chapter 3 第4章, since titles count from 1.
    const Text old1 = Gb("第2章") + kUnlistedNote;
    const Text old3 = Gb("第4章") + kUnlistedNote;
    // Expected order: chapter 0 with copy and failed flag under its new title; old chapter 1
    // unlisted where it stood; the moved chapter 1 as a new row without copy; chapter 2; old
    // chapter 3 unlisted at the end. Chapter 4 is gone.
    const std::vector<Expected> expected = {
        {book.chapters[0].title, true, true, PageOf(0).body},
        {old1, true, false, PageOf(1).body},
        {book.chapters[1].title, false, false, ""},
        {book.chapters[2].title, true, false, PageOf(2).body},
        {old3, true, false, PageOf(3).body},
    };
    ASSERT_EQ(loaded->chapters.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        const OfflineChapter& c = loaded->chapters[k];
        // Indices run 0 to 4 over all rows, unlisted ones included.
        EXPECT_EQ(c.index, static_cast<int>(k));
        EXPECT_EQ(c.title, expected[k].title) << k;
        EXPECT_EQ(c.stored, expected[k].stored) << k;
        EXPECT_EQ(c.failed, expected[k].failed) << k;
        EXPECT_EQ(c.body, expected[k].body) << k;
    }
    // The new row was never fetched, so its fetch time is 0.
    EXPECT_EQ(loaded->chapters[2].fetchedAt, 0);
    // Five rows in the file show chapter 4's row was deleted, not just hidden.
    EXPECT_EQ(test::Query(file, "SELECT count(*) FROM chapters"),
              (std::vector<std::vector<std::string>>{{"5"}}));
    EXPECT_EQ(store.ListBooks()[0].unlisted, 2);

    // Listed again, chapter 3 is a chapter of the catalogue once more.
    book.chapters.push_back(Book(4).chapters[3]);
    ASSERT_TRUE(store.SaveCatalogue(book, Pages(book)));
    const std::optional<OfflineBook> again = store.LoadBook(book.siteName, book.bookName);
    ASSERT_TRUE(again);
    ASSERT_EQ(again->chapters.size(), 5u);
    EXPECT_EQ(again->chapters[4].title, Gb("第4章"));
    EXPECT_EQ(store.ListBooks()[0].unlisted, 1);
}

// A chapter whose address changed but whose title did not keeps its text, and is fetched again:
// the text of the new address takes its place only when it is stored.
TEST_F(BookStoreTest, AMovedChapterKeepsItsTextUntilTheNewAddressAnswers) {
    OfflineBook book = Book(3);
    ASSERT_TRUE(store.SaveCatalogue(book, Pages(book)));
    StoreAll(book);
    // Every address changes but no title does, so each stored row is kept through its title.
    for (OfflineChapter& c : book.chapters)
        c.address += "?moved";
    ASSERT_TRUE(store.SaveCatalogue(book, Pages(book)));

    // Each row still has text and is listed under its new address. current is false because that
    // text was read from the old address.
    for (const BookStore::ChapterState& state : store.ChapterStates(book.siteName, book.bookName)) {
        EXPECT_TRUE(state.hasText);
        EXPECT_FALSE(state.current);
        EXPECT_TRUE(state.listed);
        EXPECT_EQ(state.address, book.chapters[static_cast<std::size_t>(state.index)].address);
    }
    const StoredChapterPage fresh{Gb("新标题"), Gb("新正文")};
    // Storing at the new address of chapter 1 replaces its body and makes it current. Chapter 0
    // keeps its old body, and the book counts as complete because every row has text.
    ASSERT_EQ(store.StoreChapter(book.siteName, book.bookName, book.chapters[1].address, fresh, 9),
              1);
    const std::optional<OfflineBook> loaded = store.LoadBook(book.siteName, book.bookName);
    ASSERT_TRUE(loaded && loaded->Complete());
    EXPECT_EQ(loaded->chapters[0].body, PageOf(0).body);
    EXPECT_EQ(loaded->chapters[1].body, fresh.body);
    EXPECT_TRUE(store.ChapterStates(book.siteName, book.bookName)[1].current);
}

// A body goes only into the rows of the address it was read from: every row of that address
// (a catalogue may list one address many times), and none when no row has it any more.
TEST_F(BookStoreTest, AChapterIsStoredOnlyWhereItsAddressIs) {
    OfflineBook book = Book(4);
    // Rows 1 and 3 share one address.
    book.chapters[3].address = book.chapters[1].address;
    ASSERT_TRUE(store.SaveCatalogue(book, Pages(book)));
    // One body goes into both rows of that address, so two rows are written.
    EXPECT_EQ(
        store.StoreChapter(book.siteName, book.bookName, book.chapters[1].address, PageOf(1), 5),
        2);
    // An address the catalogue does not list writes no row.
    EXPECT_EQ(store.StoreChapter(book.siteName, book.bookName, "http://127.0.0.1:1/elsewhere.html",
                                 PageOf(7), 5),
              0);
    // An empty body writes nothing, even at a listed address.
    EXPECT_EQ(store.StoreChapter(book.siteName, book.bookName, book.chapters[2].address,
                                 {Gb("空"), ""}, 5),
              0);
    const std::optional<OfflineBook> loaded = store.LoadBook(book.siteName, book.bookName);
    ASSERT_TRUE(loaded);
    const std::vector<bool> stored = {false, true, false, true};
    for (std::size_t k = 0; k < stored.size(); ++k)
        EXPECT_EQ(loaded->chapters[k].stored, stored[k]) << k;
    // Row 3 holds the page read for row 1's address.
    EXPECT_EQ(loaded->chapters[3].body, PageOf(1).body);
}

// An empty body, as an earlier version stored for a page without its markers, is no copy.
TEST_F(BookStoreTest, AStoredEmptyBodyCountsAsMissing) {
    const OfflineBook book = Book(2);
    ASSERT_TRUE(store.SaveCatalogue(book, Pages(book)));
    StoreAll(book);
    // Empties one body directly in SQL, bypassing the store.
    ASSERT_TRUE(test::Execute(file, "UPDATE chapters SET body = '' WHERE idx = 1"));

    const std::optional<OfflineBook> loaded = store.LoadBook(book.siteName, book.bookName);
    ASSERT_TRUE(loaded);
    // The emptied row is not stored, so the book is incomplete, and ListBooks counts only one
    // stored chapter. ChapterStates reports no text.
    EXPECT_FALSE(loaded->chapters[1].stored);
    EXPECT_FALSE(loaded->Complete());
    EXPECT_FALSE(store.HasCompleteCopy(book.siteName, book.bookName, book.chapterListUrl));
    EXPECT_EQ(store.ListBooks()[0].stored, 1);
    EXPECT_FALSE(store.ChapterStates(book.siteName, book.bookName)[1].hasText);
}

TEST_F(BookStoreTest, OnlyACompleteCopyAtTheSameAddressIsReadInsteadOfTheSite) {
    const OfflineBook book = Book(2);
    ASSERT_TRUE(store.SaveCatalogue(book, Pages(book)));
    ASSERT_EQ(
        store.StoreChapter(book.siteName, book.bookName, book.chapters[0].address, PageOf(0), 1),
        1);
    // With chapter 1 still missing, there is neither a complete copy nor any chapter served from
    // it, not even the stored chapter 0.
    EXPECT_FALSE(store.HasCompleteCopy(book.siteName, book.bookName, book.chapterListUrl));
    EXPECT_EQ(store.CompleteCopyChapter(book.siteName, book.bookName, book.chapterListUrl, 0),
              std::nullopt);

    ASSERT_EQ(
        store.StoreChapter(book.siteName, book.bookName, book.chapters[1].address, PageOf(1), 2),
        1);
    // Once every chapter is stored, the copy serves chapters by index. An index past the end,
    // another list address, or another site gives nullopt.
    EXPECT_TRUE(store.HasCompleteCopy(book.siteName, book.bookName, book.chapterListUrl));
    EXPECT_EQ(store.CompleteCopyChapter(book.siteName, book.bookName, book.chapterListUrl, 1),
              PageOf(1));
    EXPECT_EQ(store.CompleteCopyChapter(book.siteName, book.bookName, book.chapterListUrl, 2),
              std::nullopt);
    EXPECT_EQ(store.CompleteCopyChapter(book.siteName, book.bookName, book.chapterListUrl + "x", 0),
              std::nullopt);
    EXPECT_EQ(store.CompleteCopyChapter(Gb("别的书库"), book.bookName, book.chapterListUrl, 0),
              std::nullopt);

    // An empty catalogue is no copy at all.
    const OfflineBook empty = Book(0, Gb("空书"));
    ASSERT_TRUE(store.SaveCatalogue(empty, {}));
    EXPECT_FALSE(store.HasCompleteCopy(empty.siteName, empty.bookName, empty.chapterListUrl));
}

TEST_F(BookStoreTest, ListsAndDeletesBooksWithTheirChapters) {
    const OfflineBook first = Book(3, Gb("甲"));
    const OfflineBook second = Book(2, Gb("乙"));
    ASSERT_TRUE(store.SaveCatalogue(first, Pages(first)));
    ASSERT_TRUE(store.SaveCatalogue(second, Pages(second)));
    StoreAll(second);
    ASSERT_EQ(
        store.StoreChapter(first.siteName, first.bookName, first.chapters[0].address, PageOf(0), 1),
        1);
    ASSERT_TRUE(store.MarkChapterFailed(first.siteName, first.bookName, first.chapters[2].address));

    // In the order of the names' UTF-8 bytes: 乙 before 甲.
    EXPECT_EQ(store.ListBooks(), (std::vector<StoredBookSummary>{
                                     {second.siteName, second.bookName, second.author, 2, 2, 0, 0},
                                     {first.siteName, first.bookName, first.author, 3, 1, 1, 0}}));

    // Deleting 甲 takes its three chapter rows with it, leaving only 乙's two.
    ASSERT_TRUE(store.DeleteBook(first.siteName, first.bookName));
    EXPECT_EQ(store.LoadBook(first.siteName, first.bookName), std::nullopt);
    EXPECT_EQ(test::Query(file, "SELECT count(*) FROM chapters"),
              (std::vector<std::vector<std::string>>{{"2"}}));
    ASSERT_EQ(store.ListBooks().size(), 1u);
}

// A books.db of the first version: its copies count as read from their own addresses.
TEST(BookStoreFile, AFileOfTheFirstVersionIsUpgradedWithItsCopies) {
    TempDir dir;
    const std::string file = dir.File("books.db");
    // The first-version schema at user_version 1. Chapter 0 has a page title and body; chapter 1
    // has NULL for both.
    ASSERT_TRUE(test::Execute(
        file,
        "CREATE TABLE books (id INTEGER PRIMARY KEY, site TEXT NOT NULL, name TEXT NOT NULL, "
        "book_id TEXT NOT NULL, book_sub_id TEXT NOT NULL, author TEXT NOT NULL, "
        "chapter_list_url TEXT NOT NULL, chapter_url_prefix TEXT NOT NULL, UNIQUE (site, name));"
        "CREATE TABLE chapters (book INTEGER NOT NULL REFERENCES books (id) ON DELETE CASCADE, "
        "idx INTEGER NOT NULL, title TEXT NOT NULL, page_address TEXT NOT NULL, address TEXT NOT "
        "NULL, page_title TEXT, body TEXT, fetched_at INTEGER NOT NULL DEFAULT 0, failed INTEGER "
        "NOT NULL DEFAULT 0, PRIMARY KEY (book, idx));"
        "INSERT INTO books VALUES (1, '示例书库', '书', '1', '1', '作者', 'http://h/i', "
        "'http://h/');"
        "INSERT INTO chapters (book, idx, title, page_address, address, page_title, body) VALUES "
        "(1, 0, '第1章', 'c0', 'http://h/c0', '第1章', '正文'), "
        "(1, 1, '第2章', 'c1', 'http://h/c1', NULL, NULL);"
        "PRAGMA user_version = 1;"));
    BookStore store;
    // Open upgrades the file to version 2. The old copy counts as current, since it was read from
    // its own address. The chapter without a body has no text.
    ASSERT_TRUE(store.Open(file));
    EXPECT_EQ(test::Query(file, "PRAGMA user_version"),
              (std::vector<std::vector<std::string>>{{"2"}}));
    const std::vector<BookStore::ChapterState> states =
        store.ChapterStates(Gb("示例书库"), Gb("书"));
    ASSERT_EQ(states.size(), 2u);
    EXPECT_TRUE(states[0].hasText && states[0].current && states[0].listed);
    EXPECT_FALSE(states[1].hasText || states[1].current);
    // Opened again, it is not upgraded twice.
    BookStore again;
    // Opening the upgraded file again must still succeed.
    EXPECT_TRUE(again.Open(file));
}

TEST(BookStoreFile, AFileThatIsNoDatabaseIsRefusedAndLeftAsItIs) {
    TempDir dir;
    const std::string file = dir.File("books.db");
    { std::ofstream(file) << "not a database at all, but somebody's notes"; }
    BookStore store;
    EXPECT_FALSE(store.Open(file));
    EXPECT_FALSE(store.IsOpen());
    EXPECT_FALSE(store.LastError().empty());
    EXPECT_FALSE(store.SaveCatalogue(Book(1), {"c0.html"}));
    EXPECT_EQ(store.ListBooks().size(), 0u);
    std::ifstream in(file);
    std::stringstream kept;
    kept << in.rdbuf();
    EXPECT_EQ(kept.str(), "not a database at all, but somebody's notes");
}

std::string FileBytes(const std::string& file) {
    // Read in binary so comparisons are exact, byte for byte.
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A books.db with one stored book, closed (its journal folded back into the file).
void MakeBookStore(const std::string& file, int chapters = 3) {
    // ASSERT_* here returns only from this helper. The calling test goes on, but its own checks
    // then fail on the incomplete file.
    BookStore store;
    ASSERT_TRUE(store.Open(file));
    const OfflineBook book = Book(chapters);
    ASSERT_TRUE(store.SaveCatalogue(book, Pages(book)));
    for (const OfflineChapter& c : book.chapters)
        ASSERT_EQ(store.StoreChapter(book.siteName, book.bookName, c.address, PageOf(c.index), 1),
                  1);
}

// The file tests run each case once for each of these two ways of opening.
constexpr BookStoreAccess kAccesses[] = {BookStoreAccess::ReadOnly, BookStoreAccess::ReadWrite};

// Files that are not a books.db this program reads are refused by either way of opening, with
// the reason, and left byte for byte as they were: no table added, no journal mode switched, no
// version rewritten.
TEST(BookStoreFile, DamagedOrForeignFilesAreRefusedAndNeverChanged) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        // LastError only has to contain this text, not equal it.
        std::string problem; // part of LastError
    };
    const Case cases[] = {
        {"not a database",
         [](const std::string& f) {
             std::ofstream(f) << "somebody's notes, " << std::string(5000, 'x');
         },
         "cannot be read as a database (file is not a database)"},
        {"a database header over garbage",
         [](const std::string& f) {
             // The 16-byte SQLite header, with its trailing NUL kept by the (pointer, length)
             // constructor, followed by 8192 bytes of 0xff.
             std::ofstream(f, std::ios::binary)
                 << std::string("SQLite format 3\0", 16) << std::string(8192, '\xff');
         },
         "cannot be read as a database"},
        {"another program's database",
         [](const std::string& f) {
             ASSERT_TRUE(test::Execute(f, "CREATE TABLE notes (t TEXT); INSERT INTO notes "
                                          "VALUES ('x'); PRAGMA user_version = 7;"));
         },
         "it has no table \"books\" (user_version 7)"},
        {"another program's tables of the same names",
         [](const std::string& f) {
             ASSERT_TRUE(test::Execute(f, "CREATE TABLE books (x); CREATE TABLE chapters (y); "
                                          "PRAGMA user_version = 7;"));
         },
         "its user_version is 7, this program reads up to 2"},
        {"a books.db of a newer version",
         [](const std::string& f) {
             // A real store, switched out of WAL and then stamped with a version newer than 2. The
             // directory then holds the single file before the test opens it.
             MakeBookStore(f);
             ASSERT_TRUE(
                 test::Execute(f, "PRAGMA journal_mode = DELETE; PRAGMA user_version = 9;"));
         },
         "its user_version is 9"},
    };
    for (const BookStoreAccess access : kAccesses) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) +
                         (access == BookStoreAccess::ReadOnly ? ", read only" : ", read-write"));
            TempDir dir;
            const std::string file = dir.File("books.db");
            c.make(file);
            const std::string before = FileBytes(file);
            BookStore store;
            // Whatever the case and access mode, Open fails with the expected reason while Path
            // still reports the file. Writes are refused, the list is empty, the bytes are
            // unchanged, and the directory still holds one entry, so no journal or side file was
            // left behind.
            EXPECT_FALSE(store.Open(file, access));
            EXPECT_NE(store.LastError().find(c.problem), std::string::npos) << store.LastError();
            EXPECT_EQ(store.Path(), file);
            EXPECT_FALSE(store.SaveCatalogue(Book(1), {"c0.html"}));
            EXPECT_TRUE(store.ListBooks().empty());
            EXPECT_EQ(FileBytes(file), before);
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
        }
    }
}

// Reading never writes: a books.db in another journal mode keeps it, and its bytes.
TEST(BookStoreFile, OpeningToReadChangesNothing) {
    TempDir dir;
    const std::string file = dir.File("books.db");
    MakeBookStore(file);
    // The file is now in DELETE journal mode. A read-only open must list and load without error,
    // refuse a save, and leave both the bytes and the mode as they were.
    ASSERT_TRUE(test::Execute(file, "PRAGMA journal_mode = DELETE;"));
    const std::string before = FileBytes(file);
    BookStore store;
    ASSERT_TRUE(store.Open(file, BookStoreAccess::ReadOnly));
    EXPECT_EQ(store.ListBooks().size(), 1u);
    EXPECT_TRUE(store.LoadBook(Gb("示例书库"), Book(0).bookName));
    EXPECT_EQ(store.LastError(), "");
    EXPECT_FALSE(store.SaveCatalogue(Book(1), {"c0.html"}));
    EXPECT_EQ(FileBytes(file), before);
    EXPECT_EQ(test::Query(file, "PRAGMA journal_mode"),
              (std::vector<std::vector<std::string>>{{"delete"}}));
}

// A file of zero bytes (as SQLite leaves a file it made but never wrote) holds no books: read, it
// is refused as it is; opened to write, it becomes a books.db.
TEST(BookStoreFile, AnEmptyFileIsMadeABookStoreOnlyByAWriter) {
    TempDir dir;
    const std::string file = dir.File("books.db");
    { std::ofstream(file) << ""; }
    BookStore store;
    // Read-only, an empty file is refused as holding no books and stays zero bytes long.
    EXPECT_FALSE(store.Open(file, BookStoreAccess::ReadOnly));
    EXPECT_NE(store.LastError().find("holds no books"), std::string::npos);
    EXPECT_EQ(FileBytes(file), "");
    // The same store opens it again for writing. A successful Open clears LastError and writes a
    // version-2 schema into the file.
    ASSERT_TRUE(store.Open(file, BookStoreAccess::ReadWrite));
    EXPECT_EQ(store.LastError(), "");
    EXPECT_EQ(test::Query(file, "PRAGMA user_version"),
              (std::vector<std::vector<std::string>>{{"2"}}));
}

// A books.db whose tables were made but whose version was never written (a process killed
// between the two) is still ours.
TEST(BookStoreFile, TablesWithoutAVersionAreStillOurs) {
    TempDir dir;
    const std::string file = dir.File("books.db");
    MakeBookStore(file);
    // Tables without a version: both access modes accept the file and find its one book.
    ASSERT_TRUE(test::Execute(file, "PRAGMA user_version = 0;"));
    for (const BookStoreAccess access : kAccesses) {
        BookStore store;
        ASSERT_TRUE(store.Open(file, access));
        EXPECT_EQ(store.ListBooks().size(), 1u);
    }
}

// Pages damaged after the schema: the file opens, but a read that meets the damage says so
// instead of answering "no books".
TEST(BookStoreFile, AReadThatMeetsDamageIsAFailureNotAnEmptyAnswer) {
    TempDir dir;
    const std::string file = dir.File("books.db");
    // Two hundred chapters make the file more than four pages of 4096 bytes. Everything after the
    // first 4096 bytes is then filled with 0xff, and the damaged bytes are written back over the
    // file.
    MakeBookStore(file, 200);
    std::string bytes = FileBytes(file);
    ASSERT_GT(bytes.size(), 4 * 4096u);
    std::fill(bytes.begin() + 4096, bytes.end(), '\xff');
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    BookStore store;
    ASSERT_TRUE(store.Open(file, BookStoreAccess::ReadOnly));
    // Open succeeds, but ListBooks meets the damage. It returns an empty list while LastError is
    // set, so an empty answer can be told apart from a failure.
    EXPECT_TRUE(store.ListBooks().empty());
    EXPECT_NE(store.LastError(), "");
    // LoadBook is checked on a freshly opened store, so its error cannot be the one ListBooks
    // left. The file is still unchanged afterwards.
    ASSERT_TRUE(store.Open(file, BookStoreAccess::ReadOnly));
    EXPECT_EQ(store.LoadBook(Gb("示例书库"), Book(0).bookName), std::nullopt);
    EXPECT_NE(store.LastError(), "");
    EXPECT_EQ(FileBytes(file), bytes);
}

} // namespace
} // namespace veltrane
