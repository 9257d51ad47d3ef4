// Where the data directory goes, and the first start's copy of the installed sk.mdb.

#include "store/data_directory.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace veltrane {
namespace {

// Goes through the path's narrow string to fill the QString fields of DataDirectoryPlaces.
QString Q(const std::filesystem::path& p) {
    return QString::fromStdString(p.string());
}

// Makes the parent directories first, so a file can be written where no directory exists yet.
void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test has its own temporary root, under which the portable, installed and per-user places
// are laid out.
class DataDirectoryTest : public ::testing::Test {
protected:
    // Only the portable directory and the installed bin directory are made here; the installed
    // data directory and the per-user directory are left for the test or PrepareDataDirectory to
    // make.
    DataDirectoryPlaces Places() {
        DataDirectoryPlaces places;
        places.programDirectory = Q(root_.Path() / "portable");
        places.installedBinDir = Q(root_.Path() / "prefix/bin");
        places.installedDataDir = Q(root_.Path() / "prefix/share/veltrane");
        places.perUserDirectory = Q(root_.Path() / "home/.local/share/veltrane");
        std::filesystem::create_directories(root_.Path() / "portable");
        std::filesystem::create_directories(root_.Path() / "prefix/bin");
        return places;
    }

    test::TempDir root_;
};

TEST_F(DataDirectoryTest, Choice) {
    struct Case {
        const char* situation;
        const char* expected;
    };
    const Case cases[] = {
        {"portable: the program's own directory", "portable"},
        {"installed: the per-user directory", "home/.local/share/veltrane"},
        {"--data-dir wins, and is made", "chosen/by/user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        // Emptying the root between cases keeps directories an earlier case made from deciding a
        // later one.
        for (const auto& entry : std::filesystem::directory_iterator(root_.Path()))
            std::filesystem::remove_all(entry.path());
        DataDirectoryPlaces places = Places();
        const std::string situation = c.situation;
        // A program directory equal to the installed bin directory is what makes this the
        // installed situation.
        if (situation.starts_with("installed"))
            places.programDirectory = places.installedBinDir;
        if (situation.starts_with("--data-dir"))
            places.requested = Q(root_.Path() / "chosen/by/user");
        const QString chosen = PrepareDataDirectory(places);
        // The result is compared in absolute form and must exist afterwards, which for --data-dir
        // means it was made.
        EXPECT_EQ(chosen, QDir(Q(root_.Path() / c.expected)).absolutePath());
        EXPECT_TRUE(QDir(chosen).exists());
    }
}

TEST_F(DataDirectoryTest, ReadOnlyProgramDirectoryUsesPerUser) {
    // Permissions do not stop root, so no read-only directory could be seen.
    if (geteuid() == 0)
        GTEST_SKIP() << "every directory is writable for root";
    DataDirectoryPlaces places = Places();
    // Owner read and execute only: the directory can be listed but not written, so the per-user
    // directory must be chosen.
    std::filesystem::permissions(places.programDirectory.toStdString(),
                                 std::filesystem::perms::owner_read |
                                     std::filesystem::perms::owner_exec);
    const QString chosen = PrepareDataDirectory(places);
    // Write permission is given back before the check, so the temporary root can still be removed
    // when the expectation fails.
    std::filesystem::permissions(places.programDirectory.toStdString(),
                                 std::filesystem::perms::owner_all);
    EXPECT_EQ(chosen, QDir(places.perUserDirectory).absolutePath());
}

// The installed site table is copied in once; a data directory's own is never replaced.
TEST_F(DataDirectoryTest, InstalledSiteTableCopiedOnFirstStart) {
    DataDirectoryPlaces places = Places();
    places.programDirectory = places.installedBinDir;
    WriteFile(root_.Path() / "prefix/share/veltrane/sk.mdb", "installed sites");
    const QString chosen = PrepareDataDirectory(places);
    const auto copied = std::filesystem::path(chosen.toStdString()) / "sk.mdb";
    EXPECT_EQ(ReadFile(copied), std::string("installed sites"));
    // The copy must be writable by its owner, so the user can edit the site table.
    EXPECT_TRUE(QFile::permissions(Q(copied)).testFlag(QFile::WriteOwner));
    WriteFile(copied, "edited by the user");
    WriteFile(root_.Path() / "prefix/share/veltrane/sk.mdb", "a newer install");
    // A second start picks the same directory and keeps the user's edit, though the installed file
    // has changed.
    EXPECT_EQ(PrepareDataDirectory(places), chosen);
    EXPECT_EQ(ReadFile(copied), std::string("edited by the user"));
}

// With no installed sk.mdb, the portable directory is chosen and gets no site table.
TEST_F(DataDirectoryTest, NothingToCopyLeavesNoSiteTable) {
    DataDirectoryPlaces places = Places();
    const QString chosen = PrepareDataDirectory(places);
    EXPECT_FALSE(QFile::exists(QDir(chosen).filePath("sk.mdb")));
}

// A directory that cannot be made gives the empty path, and the caller stops.
TEST_F(DataDirectoryTest, DirectoryThatCannotBeMade) {
    DataDirectoryPlaces places = Places();
    // A plain file stands where a directory would have to be, so the requested path cannot be
    // made.
    WriteFile(root_.Path() / "a-file", "x");
    places.requested = Q(root_.Path() / "a-file/below");
    EXPECT_EQ(PrepareDataDirectory(places), QString());
}

} // namespace
} // namespace veltrane
