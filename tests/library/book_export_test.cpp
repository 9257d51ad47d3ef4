// What both exports promise about the file: it appears whole under the target's name or not at
// all, and the user is told which.
#include "library/book_export.h"
#include "library/book_export_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace veltrane {
namespace {

using test::BookWith;
using test::EntriesIn;
using test::FailedChapter;
using test::ReadFileBytes;
using test::StoredChapter;
using test::WriteFileBytes;

// Pairs each export entry point with a label for SCOPED_TRACE, so every test below holds EPUB and
// TXT output to the same promises about the file.
struct Exporter {
    const char* name;
    ExportOutcome (*exportBook)(const OfflineBook&, const std::string&);
};
const Exporter kExporters[] = {{"epub", ExportBookAsEpub}, {"txt", ExportBookAsTxt}};

// One stored chapter and one failed chapter; the failed one is why the success message reports "其中
// 1 章没有下载成功".
OfflineBook SmallBook() {
    return BookWith({StoredChapter(0, "第一章", "正文"), FailedChapter(1, "第二章")});
}

// A book far larger than the file-size limit set below.
OfflineBook LargeBook() {
    std::string body;
    // Each piece is 24 bytes of UTF-8 text plus its digits and "<br>", so 20000 pieces come to
    // several hundred kilobytes, far past the 4096-byte limit the child sets.
    for (int i = 0; i < 20000; ++i)
        body += "很长的一段正文，" + std::to_string(i) + "<br>";
    return BookWith({StoredChapter(0, "长章", body)});
}

TEST(BookExportTest, WrittenBookReplacesTheTargetAndSaysWhatWasLeftOut) {
    for (const Exporter& e : kExporters) {
        SCOPED_TRACE(e.name);
        test::TempDir dir;
        const std::string file = dir.File("书.out");
        // A file already at the target shows that an export replaces an existing file rather than
        // refusing it.
        WriteFileBytes(file, "an older export");
        const ExportOutcome outcome = e.exportBook(SmallBook(), file);
        EXPECT_TRUE(outcome.ok);
        EXPECT_EQ(outcome.message,
                  "已将《星河长夜》导出到 “" + file + "”。其中 1 章没有下载成功，书中以说明代替。");
        EXPECT_NE(ReadFileBytes(file), "an older export");
        EXPECT_EQ(EntriesIn(dir.Path()), 1u); // no temporary file left
    }
}

TEST(BookExportTest, UnwritableTargetLeavesNothingBehind) {
    struct Case {
        const char* what;
        std::string target; // under the test's directory
        std::string reason;
    };
    // A missing directory and a plain file standing where the directory should be both give the
    // same reason; only a directory at the target's own name gives another.
    const Case cases[] = {
        {"a missing directory", "missing/book.out", "所在的目录不存在。"},
        {"a file where a directory should be", "plain/book.out", "所在的目录不存在。"},
        {"a directory under the target's name", "folder", "已有同名的目录。"},
    };
    for (const Exporter& e : kExporters) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(e.name) + ": " + c.what);
            test::TempDir dir;
            // Every case starts with exactly these two entries, "plain" and "folder", so a count
            // of 2 afterwards means the failed export added nothing.
            WriteFileBytes(dir.File("plain"), "a file");
            std::filesystem::create_directory(dir.File("folder"));
            const std::string target = dir.File(c.target);
            const ExportOutcome outcome = e.exportBook(SmallBook(), target);
            EXPECT_FALSE(outcome.ok);
            EXPECT_EQ(outcome.message, "无法写入 “" + target + "”：" + c.reason);
            EXPECT_EQ(EntriesIn(dir.Path()), 2u);
            // The "folder" case must not have written into the directory it found at the target's
            // name.
            EXPECT_TRUE(std::filesystem::is_empty(dir.File("folder")));
            EXPECT_EQ(ReadFileBytes(dir.File("plain")), "a file");
        }
    }
}

// Exports in a child process whose files may not grow beyond a few kilobytes, as on a full
// disk; the write fails part-way with EFBIG. Returns the child's outcome.
ExportOutcome ExportUnderFileSizeLimit(const Exporter& e, const std::string& target) {
    // The pipe carries the child's message back to the parent; the exit status carries whether the
    // export reported failure.
    int pipeEnds[2];
    // Without a pipe the outcome is ok=true, which the test's EXPECT_FALSE then reports as a
    // failure.
    if (pipe(pipeEnds) != 0)
        return {true, "no pipe"};
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with EFBIG instead of killing the
        // child, so the export meets an ordinary write error.
        signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limits of 4096 bytes, set only in the child so the test process itself can
        // still write freely.
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        const ExportOutcome outcome = e.exportBook(LargeBook(), target);
        (void)!write(pipeEnds[1], outcome.message.data(), outcome.message.size());
        // Exit 0 means the export reported failure, which is what the test wants; 1 means it
        // claimed success. _exit skips destructors and exit handlers the child inherited from the
        // test process.
        _exit(outcome.ok ? 1 : 0);
    }
    close(pipeEnds[1]);
    std::string message;
    char buffer[512];
    // Reads until end of file, which comes once the child exits and its write end closes.
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, static_cast<size_t>(n));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal or exiting 1 is not a clean failure, so ok becomes true and the
    // test's expectation fails.
    const bool childFailedCleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return {!childFailedCleanly, message};
}

TEST(BookExportTest, FullDiskLeavesTheOldFileUntouched) {
    for (const Exporter& e : kExporters) {
        SCOPED_TRACE(e.name);
        test::TempDir dir;
        const std::string file = dir.File("book.out");
        WriteFileBytes(file, "the export of last week");
        const ExportOutcome outcome = ExportUnderFileSizeLimit(e, file);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.message, "无法写入 “" + file + "”：文件超出了允许的大小。");
        // The earlier export's bytes survive a write that ran out of room part-way.
        EXPECT_EQ(ReadFileBytes(file), "the export of last week");
        EXPECT_EQ(EntriesIn(dir.Path()), 1u);
    }
}

TEST(BookExportTest, BookWithoutChaptersIsNotExported) {
    for (const Exporter& e : kExporters) {
        SCOPED_TRACE(e.name);
        test::TempDir dir;
        // An empty chapter list must be refused before any file is created, which the count of 0
        // entries below confirms.
        const ExportOutcome outcome = e.exportBook(BookWith({}), dir.File("book.out"));
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.message, "《星河长夜》没有任何章节，未导出。");
        EXPECT_EQ(EntriesIn(dir.Path()), 0u);
    }
}

} // namespace
} // namespace veltrane
