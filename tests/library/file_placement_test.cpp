/*
 * Tests how the reader database file comes into being: a sibling file is made beside the target
 * and then placed under the target's name, never over a file already there. Each placing test runs
 * through kDrives twice, once passing no link call and once passing one that fails with EPERM, so
 * both ways of placing are covered. After each call the checks look at the directory as a whole
 * (one entry or none), and at the file's permission bits, its bytes, or the tables a query can
 * count.
 */
#include "library/database_files.h"
#include "library/db_probe.h"
#include "library/file_placement.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace veltrane {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// A drive without hard links (FAT, exFAT) answers link() this way.
int NoHardLinks(const char*, const char*) {
    // Matches link()'s contract: -1 with errno set.
    errno = EPERM;
    return -1;
}

struct LinkCase {
    const char* drive;
    HardLinkCall hardLink;
};
// The first row passes no call, the second one that always refuses, so each test below covers both
// ways of placing the file.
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
    // directory_iterator skips "." and "..", so this counts only real entries.
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

mode_t ModeOf(const std::string& file) {
    struct stat st {};
    // Keeps only the permission bits; a failed stat gives 0, which fails any mode check instead of
    // throwing.
    return stat(file.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// Sets the umask for one test and puts the old one back.
class ScopedUmask {
public:
    // umask returns the previous mask, kept so the destructor can restore it; copying is deleted
    // so it is restored exactly once.
    explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
    ~ScopedUmask() { umask(old_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t old_;
};

TEST(FilePlacementTest, TheReaderDatabaseIsMadeWholeOnEveryDrive) {
    // 027 masks group write and all of other: 0666 & ~027 = 0640, checked below.
    const ScopedUmask mask(027);
    for (const LinkCase& c : kDrives) {
        SCOPED_TRACE(c.drive);
        test::TempDir dir;
        const std::string file = dir.File("db1.mdb");
        ASSERT_TRUE(EnsureReaderDatabase(file, c.hardLink));
        EXPECT_EQ(EntriesIn(dir.Path()), 1u); // nothing of the making is left behind
        EXPECT_EQ(ModeOf(file), 0640u);       // 0666 less the umask, as for any new file
        // A made database holds both tables, each with no rows.
        EXPECT_EQ(test::Query(file, "select count(*) from 设置"), Rows{{"0"}});
        EXPECT_EQ(test::Query(file, "select count(*) from 书签列表"), Rows{{"0"}});
    }
}

TEST(FilePlacementTest, APresentFileIsNeverReplaced) {
    for (const LinkCase& c : kDrives) {
        SCOPED_TRACE(c.drive);
        test::TempDir dir;
        const std::string file = dir.File("db1.mdb");
        WriteBytes(file, "not a database, but the user's");
        EXPECT_TRUE(EnsureReaderDatabase(file, c.hardLink));
        EXPECT_EQ(ReadBytes(file), "not a database, but the user's");

        // A file that appears while ours is being made (another reader starting) is kept too,
        // and ours goes.
        const std::string made = CreateSiblingFile(file);
        // An empty name means the sibling could not be created, as the last check of
        // SiblingFilesGetNamesOfTheirOwn shows for a missing directory.
        ASSERT_FALSE(made.empty());
        WriteBytes(made, "ours");
        // Placing reports success even though the target was already there: the user's file counts
        // as the result.
        EXPECT_TRUE(PlaceWithoutReplacing(made, file, c.hardLink));
        EXPECT_EQ(ReadBytes(file), "not a database, but the user's");
        // Only the user's file remains; the sibling that lost was removed.
        EXPECT_EQ(EntriesIn(dir.Path()), 1u);
    }
}

TEST(FilePlacementTest, AFileThatCannotBePlacedLeavesNothingBehind) {
    for (const LinkCase& c : kDrives) {
        SCOPED_TRACE(c.drive);
        test::TempDir dir;
        const std::string made = CreateSiblingFile(dir.File("db1.mdb"));
        ASSERT_FALSE(made.empty());
        // The target's directory does not exist, so placing fails, and the sibling made in the
        // test directory is removed too, leaving 0 entries.
        EXPECT_FALSE(PlaceWithoutReplacing(made, dir.File("no-such-dir/db1.mdb"), c.hardLink));
        EXPECT_EQ(EntriesIn(dir.Path()), 0u);
    }
}

TEST(FilePlacementTest, SiblingFilesGetNamesOfTheirOwn) {
    test::TempDir dir;
    const std::string path = dir.File("db1.mdb");
    const std::string first = CreateSiblingFile(path);
    const std::string second = CreateSiblingFile(path);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    // rfind at position 0 is a prefix test: the sibling's name begins with the full target path.
    EXPECT_EQ(first.rfind(path, 0), 0u); // beside the file, in the same directory
    EXPECT_EQ(CreateSiblingFile(dir.File("no-such-dir/db1.mdb")), "");
}

} // namespace
} // namespace veltrane
