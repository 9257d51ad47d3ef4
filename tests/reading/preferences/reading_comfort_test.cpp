/*
 * Checks that the reading choices kept in the comfort database survive a save and a load. Loading
 * alone never creates the file. Values edited into the reading_choice table by hand still load
 * back within range.
 */
#include "reading/preferences/reading_comfort.h"

#include "store/sqlite_handle.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace veltrane {
namespace {

TEST(ReadingComfort, NoFileMeansEveryDefaultAndLoadingMakesNone) {
    test::TempDir dir;
    EXPECT_EQ(LoadReadingComfort(dir.File(kComfortDatabaseFile)), ReadingComfort{});
    EXPECT_FALSE(std::filesystem::exists(dir.File(kComfortDatabaseFile)));
}

TEST(ReadingComfort, WhatIsKeptComesBackAndTheLastSaveWins) {
    test::TempDir dir;
    const std::string path = dir.File(kComfortDatabaseFile);
    ReadingComfort comfort;
    // Quote characters in the font name must come back unchanged.
    comfort.style.fontFamily = "Noto Serif CJK SC \"x\"";
    comfort.style.lineSpacing = 1.75;
    comfort.style.paragraphSpacingEm = 0.5;
    comfort.style.indentCharacters = 2;
    comfort.style.maxWidthPx = 720;
    comfort.style.sideMarginPx = 24;
    comfort.style.theme = ReadingTheme::Night;
    comfort.script = ScriptConversion::ToTraditional;
    // Saving the defaults first shows that the later save replaces what was stored.
    ASSERT_TRUE(SaveReadingComfort(path, {}));
    ASSERT_TRUE(SaveReadingComfort(path, comfort));
    EXPECT_EQ(LoadReadingComfort(path), comfort);
}

TEST(ReadingComfort, StoredNonsenseLoadsInRange) {
    test::TempDir dir;
    const std::string path = dir.File(kComfortDatabaseFile);
    ASSERT_TRUE(SaveReadingComfort(path, {}));
    SqliteConnection db;
    ASSERT_TRUE(db.Open(path, SqliteOpenMode::ReadWrite));
    // Of the two line_spacing updates only the second stays, so 7.5 rather than 'x' is what loads.
    ASSERT_TRUE(
        db.Execute("UPDATE reading_choice SET value = '9' WHERE name = 'theme';"
                   "UPDATE reading_choice SET value = '-3' WHERE name = 'script';"
                   "UPDATE reading_choice SET value = 'x' WHERE name = 'line_spacing';"
                   "UPDATE reading_choice SET value = '7.5' WHERE name = 'line_spacing';"
                   "UPDATE reading_choice SET value = '1e300' WHERE name = 'max_width_px'"));
    const ReadingComfort loaded = LoadReadingComfort(path);
    EXPECT_EQ(loaded.style.theme, ReadingTheme::Day);
    EXPECT_EQ(loaded.script, ScriptConversion::None);
    // 7.5 is brought down to the 3.0 maximum, while a theme of 9 and a script of -3 fall back to
    // Day and None, and 1e300 pixels gives 0.
    EXPECT_EQ(loaded.style.lineSpacing, 3.0);
    EXPECT_EQ(loaded.style.maxWidthPx, 0);
}

} // namespace
} // namespace veltrane
