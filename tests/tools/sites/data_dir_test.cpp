/*
 * Checks that the data directory is the program directory only while that directory exists and is
 * not the installed bin directory, even when the bin directory is given through a symlink;
 * otherwise the per-user directory is used.
 */
#include "data_dir.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace veltrane::sites {
namespace {

TEST(DataDirTest, FollowsTheReadersRule) {
    test::TempDir dir;
    const QString program = QString::fromStdString(dir.File("bin"));
    const QString link = QString::fromStdString(dir.File("bin-link"));
    std::filesystem::create_directory(program.toStdString());
    // The link names the program directory by another path, so the comparison must resolve paths
    // rather than compare strings.
    std::filesystem::create_directory_symlink(program.toStdString(), link.toStdString());
    const QString perUser = "/home/someone/.local/share/veltrane";
    struct Case {
        const char* what;
        QString programDirectory, installedBinDir, expected;
    };
    const Case cases[] = {
        {"a writable program directory", program, "/usr/local/bin", program},
        {"the installed bin directory", program, program, perUser},
        {"the installed bin directory by another name", program, link, perUser},
        {"a missing program directory", program + "/gone", "/usr/local/bin", perUser},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseDataDirectory(c.programDirectory, c.installedBinDir, perUser), c.expected)
            << c.what;
}

} // namespace
} // namespace veltrane::sites
