#include "store/database_files.h"
#include "store/db_probe.h"
#include "store/safe_file.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <thread>

namespace veltrane {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// A drive without hard links (FAT, exFAT) answers link() this way.
int NoHardLinks(const char*, const char*) {
    errno = EPERM;
    return -1;
}

struct LinkCase {
    const char* drive;
    HardLinkCall hardLink;
};
const LinkCase kDrives[] = {{"a drive with hard links", nullptr},
                            {"a drive without hard links", NoHardLinks}};

std::string ReadBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

size_t EntriesIn(const std::filesystem::path& dir) {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

mode_t ModeOf(const std::string& file) {
    struct stat st {};
    return stat(file.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// Sets the umask for one test and puts the old one back.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
    ~ScopedUmask() { umask(old_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t old_;
};

TEST(SafeFilePlacement, TheReaderDatabaseIsMadeWholeOnEveryDrive) {
    const ScopedUmask mask(027);
    for (const LinkCase& c : kDrives) {
        SCOPED_TRACE(c.drive);
        test::TempDir dir;
        const std::string file = dir.File("db1.mdb");
        ASSERT_TRUE(EnsureReaderDatabase(file, c.hardLink));
        EXPECT_EQ(EntriesIn(dir.Path()), 1u); // nothing of the making is left behind
        EXPECT_EQ(ModeOf(file), 0640u);       // 0666 less the umask, as for any new file
        EXPECT_EQ(test::Query(file, "select count(*) from 设置"), Rows{{"0"}});
        EXPECT_EQ(test::Query(file, "select count(*) from 书签列表"), Rows{{"0"}});
    }
}

TEST(SafeFilePlacement, APresentFileIsNeverReplaced) {
    for (const LinkCase& c : kDrives) {
        SCOPED_TRACE(c.drive);
        test::TempDir dir;
        const std::string file = dir.File("db1.mdb");
        WriteBytes(file, "not a database, but the user's");
        EXPECT_TRUE(EnsureReaderDatabase(file, c.hardLink));
        EXPECT_EQ(ReadBytes(file), "not a database, but the user's");

        // A file that appears while ours is being made (another reader starting) is kept too,
        // and ours goes.
        const std::string made = CreateTemporaryBeside(file);
        ASSERT_FALSE(made.empty());
        WriteBytes(made, "ours");
        EXPECT_TRUE(PlaceFileIfAbsent(made, file, c.hardLink));
        EXPECT_EQ(ReadBytes(file), "not a database, but the user's");
        EXPECT_EQ(EntriesIn(dir.Path()), 1u);
    }
}

TEST(SafeFilePlacement, AFileThatCannotBePlacedLeavesNothingBehind) {
    for (const LinkCase& c : kDrives) {
        SCOPED_TRACE(c.drive);
        test::TempDir dir;
        const std::string made = CreateTemporaryBeside(dir.File("db1.mdb"));
        ASSERT_FALSE(made.empty());
        EXPECT_FALSE(PlaceFileIfAbsent(made, dir.File("no-such-dir/db1.mdb"), c.hardLink));
        EXPECT_EQ(EntriesIn(dir.Path()), 0u);
    }
}

TEST(SafeFilePlacement, SiblingFilesGetNamesOfTheirOwn) {
    test::TempDir dir;
    const std::string path = dir.File("db1.mdb");
    const std::string first = CreateTemporaryBeside(path);
    const std::string second = CreateTemporaryBeside(path);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    // Beside the file, in the same directory, under a short name whatever the target's length.
    EXPECT_EQ(std::filesystem::path(first).parent_path(), dir.Path());
    EXPECT_LT(std::filesystem::path(first).filename().string().size(), 16u);
    EXPECT_EQ(CreateTemporaryBeside(dir.File("no-such-dir/db1.mdb")), "");
}

TEST(SafeFileReplace, ANewFileGetsTheUmasksModeAndAnOldOneKeepsItsOwn) {
    const ScopedUmask mask(027);
    test::TempDir dir;
    const std::string fresh = dir.File("fresh.txt");
    ASSERT_TRUE(ReplaceFileWhole(fresh, "new").Written());
    EXPECT_EQ(ModeOf(fresh), 0640u);
    for (const mode_t mode : {0600u, 0644u, 0444u, 0755u}) {
        SCOPED_TRACE(mode);
        const std::string file = dir.File("kept.txt");
        WriteBytes(file, "old");
        ASSERT_EQ(chmod(file.c_str(), mode), 0);
        ASSERT_TRUE(ReplaceFileWhole(file, "new").Written());
        EXPECT_EQ(ReadBytes(file), "new");
        EXPECT_EQ(ModeOf(file), mode);
    }
    EXPECT_EQ(EntriesIn(dir.Path()), 2u);
}

// A link to a name with nothing behind it yet: the file is made there, the link stays.
TEST(SafeFileReplace, ALinkToAMissingFileMakesThatFile) {
    test::TempDir dir;
    std::filesystem::create_directory(dir.File("real"));
    std::filesystem::create_symlink("real/book.txt", dir.File("link.txt"));
    ASSERT_TRUE(ReplaceFileWhole(dir.File("link.txt"), "text").Written());
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.txt")));
    EXPECT_EQ(ReadBytes(dir.File("real/book.txt")), "text");
    EXPECT_EQ(EntriesIn(dir.File("real")), 1u);
}

TEST(SafeFileReplace, ALoopOfLinksIsAnError) {
    test::TempDir dir;
    std::filesystem::create_symlink("b", dir.File("a"));
    std::filesystem::create_symlink("a", dir.File("b"));
    const FileWriteResult result = ReplaceFileWhole(dir.File("a"), "text");
    EXPECT_EQ(result.error, ELOOP);
    EXPECT_EQ(FileWriteProblem(result), strerror(ELOOP));
    EXPECT_EQ(EntriesIn(dir.Path()), 2u);
}

// Two writers of one file (two readers sharing a data directory write 1.html, which is not
// flushed; an export is): every write succeeds, the file always holds one writer's bytes whole,
// and no temporary file is left.
TEST(SafeFileReplace, TwoWritersOfOneFileNeverMixTheirBytes) {
    test::TempDir dir;
    const std::string file = dir.File("1.html");
    const std::string pages[] = {std::string(300000, 'a'), std::string(200000, 'b')};
    WriteBytes(file, pages[0]);
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> writers;
    const FileDurability durabilities[] = {FileDurability::WholeOnly, FileDurability::Flushed};
    for (int w = 0; w < 2; ++w)
        writers.emplace_back([&, w] {
            for (int i = 0; i < 100; ++i)
                if (!ReplaceFileWhole(file, pages[w], durabilities[w]).Written())
                    ++failures;
        });
    int mixed = 0;
    std::thread reader([&] {
        while (!stop) {
            const std::string seen = ReadBytes(file);
            if (seen != pages[0] && seen != pages[1])
                ++mixed;
        }
    });
    for (std::thread& w : writers)
        w.join();
    stop = true;
    reader.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(mixed, 0);
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

} // namespace
} // namespace veltrane
