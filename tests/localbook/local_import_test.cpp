// Imports into a real data directory: books.db holds a complete copy under 本地 that the offline
// reading path reads, the shelf holds the book, the file itself is never changed, a second
// import after the file changed updates the copy and keeps the bookmark, and the copy exports
// to an EPUB that epubcheck passes.

#include "localbook/epub_fixture.h"
#include "localbook/local_import.h"
#include "support/shelf_records.h"
#include "support/temp_dir.h"

#include "export/book_export.h"
#include "store/book_store.h"
#include "store/record_set_store.h"
#include "text/codepage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace veltrane::localbook {
namespace {

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Debian's /usr/bin/epubcheck needs the kernel to run jars directly; the jar runs anywhere.
std::string RunEpubcheck(const std::string& file, int& exitCode) {
    // stderr is merged into the captured output so a failing check can print epubcheck's messages;
    // the single quotes keep a path with spaces as one argument.
    const std::string command = "java -jar /usr/share/java/epubcheck.jar '" + file + "' 2>&1";
    FILE* out = popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    // Reads in 4096-byte blocks until fread returns 0; if popen failed, `out` is null and the loop
    // never runs.
    for (size_t n; out && (n = fread(buffer, 1, sizeof buffer, out)) > 0;)
        output.append(buffer, n);
    const int status = out ? pclose(out) : -1;
    // pclose gives a wait status. A process killed by a signal, or the -1 from a failed popen, is
    // not WIFEXITED, so the result is -1, which no test accepts as success.
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

// An intro paragraph, then for each n a title line and a two-line body indented with full-width
// spaces, separated by blank lines. For example, chapters=2 and tag 甲 give titles 第1章 甲1 and 第2章
// 甲2, and the import reports three titles, the first being 卷首 for the intro.
std::string GeneratedNovel(int chapters, const std::string& tag) {
    std::string text = "简介：生成的书。\n\n";
    for (int n = 1; n <= chapters; ++n) {
        text += "第" + std::to_string(n) + "章 " + tag + std::to_string(n) + "\n\n";
        text +=
            "　　这是第" + std::to_string(n) + "章的正文，" + tag + "。\n　　“你好，”他说。\n\n";
    }
    return text;
}

// Each test gets a fresh TempDir that serves as the data directory, so books.db and db1.mdb start
// absent.
class LocalImportTest : public testing::Test {
protected:
    std::string Data() const { return dir_.Path().string(); }
    std::string BooksDb() const { return dir_.File("books.db"); }
    // kSite is the site key the import stores local books under; the tests look up both books.db
    // and shelf column 6 with it.
    const Text kSite = Gb(kLocalSite);

    veltrane::test::TempDir dir_;
};

TEST_F(LocalImportTest, TenThousandChaptersReadFromTheCopyAndOnTheShelf) {
    const std::string file = dir_.File("长篇.txt");
    // The text is converted to GB18030 before writing, so the import has to detect the encoding;
    // 10000 chapters plus the intro give 10001 titles.
    test::WriteFile(file, Utf8ToGb18030(GeneratedNovel(10000, "甲")));
    const ImportOutcome outcome = ImportLocalFile(Data(), file, {});
    ASSERT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.book, "长篇");
    EXPECT_EQ(outcome.encoding, "GB18030");
    EXPECT_GT(outcome.confidence, 0.5);
    ASSERT_EQ(outcome.titles.size(), 10001u);
    EXPECT_EQ(outcome.titles[0], "卷首");
    EXPECT_EQ(outcome.titles[10000], "第10000章 甲10000");

    // The offline reading path: a complete copy at the catalogue address a book without a
    // profile expands to (empty).
    BookStore store;
    ASSERT_TRUE(store.Open(BooksDb(), BookStoreAccess::ReadOnly)) << store.LastError();
    const Text name = Gb("长篇");
    EXPECT_TRUE(store.HasCompleteCopy(kSite, name, ""));
    // Index 0 is the intro 卷首, so index 5000 is the 5000th chapter.
    const std::optional<StoredChapterPage> page = store.CompleteCopyChapter(kSite, name, "", 5000);
    ASSERT_TRUE(page);
    EXPECT_EQ(Gb18030ToUtf8(page->pageTitle), "第5000章 甲5000");
    // The full-width indentation is dropped and each source line becomes its own paragraph
    // element.
    EXPECT_EQ(Gb18030ToUtf8(page->body),
              "<p>这是第5000章的正文，甲。</p>\n<p>“你好，”他说。</p>\n");

    // Shelf record columns as checked here: 0 is the book name, 2 the absolute file path, 6 the
    // site key.
    const auto shelf = veltrane::test::ReadShelfRecords(dir_.File("db1.mdb"));
    ASSERT_EQ(shelf.size(), 1u);
    EXPECT_EQ(shelf[0][0], name);
    EXPECT_EQ(shelf[0][6], kSite);
    EXPECT_EQ(Gb18030ToUtf8(shelf[0][2]), std::filesystem::absolute(file).string());
}

TEST_F(LocalImportTest, FileIsNeverChangedAndAChangedFileUpdatesTheCopy) {
    const std::string file = dir_.File("连载.txt");
    test::WriteFile(file, GeneratedNovel(3, "旧"));
    const std::string before = ReadBytes(file);
    // Modification times are compared to the nanosecond, so even rewriting identical bytes would
    // be caught.
    struct stat was {};
    ASSERT_EQ(::stat(file.c_str(), &was), 0);
    ASSERT_EQ(ImportLocalFile(Data(), file, {}).error, "");
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(ReadBytes(file), before);
    EXPECT_EQ(after.st_mtim.tv_sec, was.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, was.st_mtim.tv_nsec);

    // The reader has moved on to chapter 2 meanwhile.
    {
        RecordSetStore shelf;
        shelf.Connect(dir_.File("db1.mdb"));
        shelf.OpenTable(Gb("书签列表"));
        // Column 5 is set to "2" on the current record, the only one the first import made; the
        // reimport must leave this value alone.
        shelf.WriteText(5, "2");
        shelf.Update();
    }
    // Now five chapters with the tag 新, so the reimport should give six titles counting the intro.
    test::WriteFile(file, GeneratedNovel(5, "新"));
    const ImportOutcome again = ImportLocalFile(Data(), file, {});
    ASSERT_EQ(again.error, "");
    EXPECT_EQ(again.titles.size(), 6u);
    BookStore store;
    ASSERT_TRUE(store.Open(BooksDb(), BookStoreAccess::ReadOnly));
    const std::optional<OfflineBook> book = store.LoadBook(kSite, Gb("连载"));
    ASSERT_TRUE(book);
    ASSERT_EQ(book->chapters.size(), 6u);
    EXPECT_EQ(Gb18030ToUtf8(book->chapters[5].title), "第5章 新5");
    // The new tag in an existing chapter's body shows the copy was replaced, not just extended.
    EXPECT_NE(Gb18030ToUtf8(book->chapters[1].body).find("新"), std::string::npos);
    const auto shelf = veltrane::test::ReadShelfRecords(dir_.File("db1.mdb"));
    // Still one record, so the reimport updated the shelf entry instead of adding a second.
    ASSERT_EQ(shelf.size(), 1u);
    EXPECT_EQ(shelf[0][5], "2");
}

// The encoding and pattern the reader chose are kept for the book and used by the next import
// that names none.
TEST_F(LocalImportTest, ReadersChoiceIsKeptPerBook) {
    const std::string file = dir_.File("选择.txt");
    test::WriteFile(file, "卷1\n甲。\n第一章 不算\n乙。\n卷2\n丙。\n");
    // Options are {encoding, pattern}: an empty encoding leaves detection on. The pattern matches
    // only 卷1 and 卷2, so the line 第一章 不算 stays in the body text.
    const ImportOutcome first = ImportLocalFile(Data(), file, {"", "^卷[0-9]+$"});
    ASSERT_EQ(first.error, "");
    EXPECT_EQ(first.titles, (std::vector<std::string>{"卷1", "卷2"}));
    // No pattern is given this time, yet the same two titles come back, so the stored pattern was
    // used.
    const ImportOutcome again = ImportLocalFile(Data(), file, {});
    ASSERT_EQ(again.error, "");
    EXPECT_EQ(again.titles, (std::vector<std::string>{"卷1", "卷2"}));
}

// An empty file must fail before books.db or db1.mdb is created; a path that does not exist must
// fail too.
TEST_F(LocalImportTest, RefusalsLeaveNothingBehind) {
    const std::string empty = dir_.File("空.txt");
    test::WriteFile(empty, "");
    const ImportOutcome outcome = ImportLocalFile(Data(), empty, {});
    EXPECT_NE(outcome.error, "");
    EXPECT_FALSE(std::filesystem::exists(BooksDb()));
    EXPECT_FALSE(std::filesystem::exists(dir_.File("db1.mdb")));
    EXPECT_NE(ImportLocalFile(Data(), dir_.File("没有这个文件.txt"), {}).error, "");
}

// A file over 500 MB is refused from its size alone, before a byte is read (the test's files are
// sparse: they take no disk).
TEST_F(LocalImportTest, FilesOverTheLimitAreRefusedUnread) {
    for (const char* name : {"巨大.txt", "巨大.epub"}) {
        const std::string file = dir_.File(name);
        test::WriteFile(file, "");
        // 501 × 1024 × 1024 = 525,336,576 bytes, just over the limit. Both a .txt and an .epub are
        // tried, so the refusal does not depend on format.
        std::filesystem::resize_file(file, 501ull * 1024 * 1024);
        const ImportOutcome outcome = ImportLocalFile(Data(), file, {});
        EXPECT_NE(outcome.error.find("500 MB"), std::string::npos) << name << ": " << outcome.error;
    }
    EXPECT_FALSE(std::filesystem::exists(BooksDb()));
}

// A books.db that is another program's file is refused as it is, and named.
TEST_F(LocalImportTest, ForeignBooksDbIsRefused) {
    // Plain text sits where books.db should be; the import must fail, name the file, and leave its
    // bytes unchanged.
    test::WriteFile(BooksDb(), "not a database, just text that happens to be here");
    const std::string file = dir_.File("书.txt");
    test::WriteFile(file, "第一章\n正文\n");
    const ImportOutcome outcome = ImportLocalFile(Data(), file, {});
    EXPECT_NE(outcome.error.find("books.db"), std::string::npos) << outcome.error;
    EXPECT_EQ(ReadBytes(BooksDb()), "not a database, just text that happens to be here");
}

TEST_F(LocalImportTest, EpubWithImagesImportsReadsAndExportsValid) {
    const std::string file = dir_.File("good.epub");
    test::WriteEpub(file, test::GoodEpub3());
    const ImportOutcome outcome = ImportLocalFile(Data(), file, {});
    ASSERT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.book, "山中 & 水边");
    // Titles come from the toc nav, not the landmarks nav, with the <b> markup removed.
    EXPECT_EQ(outcome.titles, (std::vector<std::string>{"第一章 入山", "第二章 临水"}));

    BookStore store;
    ASSERT_TRUE(store.Open(BooksDb(), BookStoreAccess::ReadOnly));
    const Text name = Gb("山中 & 水边");
    const std::optional<StoredChapterPage> page = store.CompleteCopyChapter(kSite, name, "", 0);
    ASSERT_TRUE(page);
    // The image is expected inline as a base64 data URI in chapter 0's stored body.
    EXPECT_NE(page->body.find("data:image/png;base64,"), std::string::npos);

    const std::optional<OfflineBook> book = store.LoadBook(kSite, name);
    ASSERT_TRUE(book);
    const std::string epub = dir_.File("out.epub");
    const ExportOutcome exported = ExportBookAsEpub(*book, epub);
    ASSERT_TRUE(exported.ok) << exported.message;
    int code = -1;
    const std::string report = RunEpubcheck(epub, code);
    EXPECT_EQ(code, 0) << report;
}

TEST_F(LocalImportTest, TextBookExportsValid) {
    const std::string file = dir_.File("短篇.txt");
    // A UTF-8 byte-order mark, and a tag of characters that need escaping in XHTML, so both titles
    // and body go through escaping before export.
    test::WriteFile(file, "\xEF\xBB\xBF" + GeneratedNovel(3, "<&>"));
    ASSERT_EQ(ImportLocalFile(Data(), file, {}).error, "");
    BookStore store;
    ASSERT_TRUE(store.Open(BooksDb(), BookStoreAccess::ReadOnly));
    const std::optional<OfflineBook> book = store.LoadBook(kSite, Gb("短篇"));
    ASSERT_TRUE(book);
    const std::string epub = dir_.File("out.epub");
    ASSERT_TRUE(ExportBookAsEpub(*book, epub).ok);
    int code = -1;
    const std::string report = RunEpubcheck(epub, code);
    EXPECT_EQ(code, 0) << report;
}

} // namespace
} // namespace veltrane::localbook
