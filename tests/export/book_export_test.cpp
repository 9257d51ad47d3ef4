// What both exports promise about the file: it appears whole under the target's name or not at
// all, and the user is told which.
#include "export/book_export.h"
#include "export/book_export_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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

struct Exporter {
    const char* name;
    ExportOutcome (*exportBook)(const OfflineBook&, const std::string&);
};
const Exporter kExporters[] = {{"epub", ExportBookAsEpub}, {"txt", ExportBookAsTxt}};

OfflineBook SmallBook() {
    return BookWith({StoredChapter(0, "第一章", "正文"), FailedChapter(1, "第二章")});
}

// A book far larger than the file-size limit set below.
OfflineBook LargeBook() {
    std::string body;
    for (int i = 0; i < 20000; ++i)
        body += "很长的一段正文，" + std::to_string(i) + "<br>";
    return BookWith({StoredChapter(0, "长章", body)});
}

TEST(BookExportTest, WrittenBookReplacesTheTargetAndSaysWhatWasLeftOut) {
    for (const Exporter& e : kExporters) {
        SCOPED_TRACE(e.name);
        test::TempDir dir;
        const std::string file = dir.File("书.out");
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
    const Case cases[] = {
        {"a missing directory", "missing/book.out", "所在的目录不存在。"},
        {"a file where a directory should be", "plain/book.out", "所在的目录不存在。"},
        {"a directory under the target's name", "folder", "已有同名的目录。"},
    };
    for (const Exporter& e : kExporters) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(e.name) + ": " + c.what);
            test::TempDir dir;
            WriteFileBytes(dir.File("plain"), "a file");
            std::filesystem::create_directory(dir.File("folder"));
            const std::string target = dir.File(c.target);
            const ExportOutcome outcome = e.exportBook(SmallBook(), target);
            EXPECT_FALSE(outcome.ok);
            EXPECT_EQ(outcome.message, "无法写入 “" + target + "”：" + c.reason);
            EXPECT_EQ(EntriesIn(dir.Path()), 2u);
            EXPECT_TRUE(std::filesystem::is_empty(dir.File("folder")));
            EXPECT_EQ(ReadFileBytes(dir.File("plain")), "a file");
        }
    }
}

// Exports in a child process whose files may not grow beyond a few kilobytes, as on a full
// disk; the write fails part-way with EFBIG. Returns the child's outcome.
ExportOutcome ExportUnderFileSizeLimit(const Exporter& e, const std::string& target) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return {true, "no pipe"};
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        const ExportOutcome outcome = e.exportBook(LargeBook(), target);
        (void)!write(pipeEnds[1], outcome.message.data(), outcome.message.size());
        _exit(outcome.ok ? 1 : 0);
    }
    close(pipeEnds[1]);
    std::string message;
    char buffer[512];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, static_cast<size_t>(n));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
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
        EXPECT_EQ(ReadFileBytes(file), "the export of last week");
        EXPECT_EQ(EntriesIn(dir.Path()), 1u);
    }
}

TEST(BookExportTest, BookWithoutChaptersIsNotExported) {
    for (const Exporter& e : kExporters) {
        SCOPED_TRACE(e.name);
        test::TempDir dir;
        const ExportOutcome outcome = e.exportBook(BookWith({}), dir.File("book.out"));
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.message, "《星河长夜》没有任何章节，未导出。");
        EXPECT_EQ(EntriesIn(dir.Path()), 0u);
    }
}

// Export writes files and only files: a link leads to the file it names, anything that is not a
// regular file is refused as it is, an old file keeps its mode, and a name as long as the file
// system takes is taken.
TEST(BookExportTest, TargetsThatAreNotPlainFiles) {
    struct Case {
        const char* what;
        std::function<void(const test::TempDir&)> prepare; // makes "target" (and what it needs)
        std::string reason;                                // empty: written
        std::string writtenFile;                           // where the book lands when written
    };
    const auto socketAt = [](const std::string& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        close(fd);
    };
    const Case cases[] = {
        {"a FIFO",
         [](const test::TempDir& d) { ASSERT_EQ(mkfifo(d.File("target").c_str(), 0644), 0); },
         "这是一个命名管道，不是普通文件。", ""},
        {"a socket", [&](const test::TempDir& d) { socketAt(d.File("target")); },
         "这是一个套接字，不是普通文件。", ""},
        {"a link to a FIFO",
         [](const test::TempDir& d) {
             ASSERT_EQ(mkfifo(d.File("fifo").c_str(), 0644), 0);
             std::filesystem::create_symlink("fifo", d.File("target"));
         },
         "这是一个命名管道，不是普通文件。", ""},
        {"a link to a directory",
         [](const test::TempDir& d) {
             std::filesystem::create_directory(d.File("folder"));
             std::filesystem::create_symlink("folder", d.File("target"));
         },
         "已有同名的目录。", ""},
        {"a link to a file in another directory",
         [](const test::TempDir& d) {
             std::filesystem::create_directory(d.File("elsewhere"));
             WriteFileBytes(d.File("elsewhere/book.txt"), "old");
             std::filesystem::create_symlink(d.File("elsewhere/book.txt"), d.File("target"));
         },
         "", "elsewhere/book.txt"},
        {"a link to a link to a file",
         [](const test::TempDir& d) {
             WriteFileBytes(d.File("book.txt"), "old");
             std::filesystem::create_symlink("book.txt", d.File("inner"));
             std::filesystem::create_symlink("inner", d.File("target"));
         },
         "", "book.txt"},
    };
    for (const Exporter& e : kExporters) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(e.name) + ": " + c.what);
            test::TempDir dir;
            c.prepare(dir);
            const auto before = std::filesystem::symlink_status(dir.File("target")).type();
            const size_t entries = EntriesIn(dir.Path());
            const ExportOutcome outcome = e.exportBook(SmallBook(), dir.File("target"));
            EXPECT_EQ(outcome.ok, c.reason.empty()) << outcome.message;
            if (!c.reason.empty()) {
                EXPECT_EQ(outcome.message, "无法写入 “" + dir.File("target") + "”：" + c.reason);
            } else {
                EXPECT_NE(ReadFileBytes(dir.File(c.writtenFile)), "old");
                EXPECT_EQ(EntriesIn(std::filesystem::path(dir.File(c.writtenFile)).parent_path()),
                          c.writtenFile.find('/') == std::string::npos ? entries : 1u);
            }
            // The target is what it was (a link stays a link), and nothing is left beside it.
            EXPECT_EQ(std::filesystem::symlink_status(dir.File("target")).type(), before);
            EXPECT_EQ(EntriesIn(dir.Path()), entries);
        }
    }
}

TEST(BookExportTest, AnOldFileKeepsItsModeAndLongNamesAreTaken) {
    for (const Exporter& e : kExporters) {
        SCOPED_TRACE(e.name);
        test::TempDir dir;
        const std::string privateFile = dir.File("private.out");
        WriteFileBytes(privateFile, "old");
        ASSERT_EQ(chmod(privateFile.c_str(), 0600), 0);
        EXPECT_TRUE(e.exportBook(SmallBook(), privateFile).ok);
        struct stat st {};
        ASSERT_EQ(stat(privateFile.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);

        for (const size_t bytes : {238u, 250u, 255u}) {
            // Three bytes a character, the rest ASCII: the length counts bytes.
            std::string name;
            while (name.size() + 3 <= bytes - 4)
                name += "书";
            name.append(bytes - 4 - name.size(), 'x').append(".out");
            ASSERT_EQ(name.size(), bytes);
            const ExportOutcome outcome = e.exportBook(SmallBook(), dir.File(name));
            EXPECT_TRUE(outcome.ok) << bytes << ": " << outcome.message;
            EXPECT_TRUE(std::filesystem::is_regular_file(dir.File(name)));
        }
        EXPECT_EQ(EntriesIn(dir.Path()), 4u);
    }
}

// Runs `body` in a child process with a mount namespace of its own (the machine's mounts never
// see what it binds) and returns its exit status; nullopt when the machine allows no namespace.
std::optional<int> InPrivateMountNamespace(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        const uid_t uid = getuid();
        const gid_t gid = getgid();
        if (unshare(CLONE_NEWNS) != 0) {
            // Not root: a user namespace of our own makes us root in it.
            if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                _exit(77);
            WriteFileBytes("/proc/self/setgroups", "deny");
            WriteFileBytes("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
            WriteFileBytes("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
        }
        if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            _exit(77);
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 77)
        return std::nullopt;
    return WEXITSTATUS(status);
}

// A device under the target's name (as /dev/stdout leads to a terminal) is refused and stays a
// device; the test binds /dev/null over a file in a namespace of its own.
TEST(BookExportTest, ADeviceIsRefusedAndStaysADevice) {
    for (const Exporter& e : kExporters) {
        SCOPED_TRACE(e.name);
        test::TempDir dir;
        const std::string target = dir.File("device");
        WriteFileBytes(target, "");
        const std::optional<int> status = InPrivateMountNamespace([&] {
            if (mount("/dev/null", target.c_str(), nullptr, MS_BIND, nullptr) != 0)
                return 77;
            const ExportOutcome outcome = e.exportBook(SmallBook(), target);
            struct stat st {};
            const bool stillADevice = stat(target.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
            const bool refused =
                !outcome.ok &&
                outcome.message == "无法写入 “" + target + "”：这是一个设备，不是普通文件。";
            return (refused ? 0 : 1) | (stillADevice ? 0 : 2) |
                   (EntriesIn(dir.Path()) == 1 ? 0 : 4);
        });
        if (!status)
            GTEST_SKIP() << "no private mount namespace on this machine";
        EXPECT_EQ(*status, 0) << "1: not refused, 2: no longer a device, 4: files left behind";
        EXPECT_EQ(ReadFileBytes(target), "");
    }
}

} // namespace
} // namespace veltrane
