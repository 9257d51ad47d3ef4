// The place in the chapter kept beside the bookmark: the comfort.db table on its own (round trip,
// a missing or broken file), and the bookshelf workflows that write it and open at it, on the
// in-memory window.

#include "reading/book/chapter_place.h"

#include "reading/preferences/reading_comfort.h"
#include "reading_fixture.h"
#include "store/sqlite_handle.h"

#include <cmath>
#include <filesystem>
#include <limits>

namespace veltrane::test {
namespace {

TEST(ChapterPlaceStore, NoFileMeansNoPlaceAndLoadingMakesNone) {
    TempDir dir;
    const std::string path = dir.File(kComfortDatabaseFile);
    EXPECT_EQ(LoadChapterPlace(path, Gb("书库"), Gb("书")), std::nullopt);
    EXPECT_TRUE(ForgetChapterPlace(path, Gb("书库"), Gb("书")));
    EXPECT_FALSE(std::filesystem::exists(path));
    // No file named at all: nothing is kept and nothing fails loudly.
    EXPECT_FALSE(SaveChapterPlace({}, Gb("书库"), Gb("书"), {1, 0.5, "x"}));
    EXPECT_EQ(LoadChapterPlace({}, Gb("书库"), Gb("书")), std::nullopt);
}

TEST(ChapterPlaceStore, EachShelfEntryKeepsItsOwnPlaceAndTheLastSaveWins) {
    TempDir dir;
    const std::string path = dir.File(kComfortDatabaseFile);
    const ChapterPlace first{3, 0.25, "第一段开头"};
    const ChapterPlace second{7, 0.5, "另一段"};
    ASSERT_TRUE(SaveChapterPlace(path, Gb("书库甲"), Gb("书"), {1, 0.9, "旧的"}));
    ASSERT_TRUE(SaveChapterPlace(path, Gb("书库甲"), Gb("书"), first));
    ASSERT_TRUE(SaveChapterPlace(path, Gb("书库乙"), Gb("书"), second));
    EXPECT_EQ(LoadChapterPlace(path, Gb("书库甲"), Gb("书")), first);
    EXPECT_EQ(LoadChapterPlace(path, Gb("书库乙"), Gb("书")), second);
    EXPECT_EQ(LoadChapterPlace(path, Gb("书库甲"), Gb("别的书")), std::nullopt);

    ASSERT_TRUE(ForgetChapterPlace(path, Gb("书库甲"), Gb("书")));
    EXPECT_EQ(LoadChapterPlace(path, Gb("书库甲"), Gb("书")), std::nullopt);
    EXPECT_EQ(LoadChapterPlace(path, Gb("书库乙"), Gb("书")), second);
    // The reading choices in the same file are untouched by the places, and the other way round.
    ASSERT_TRUE(SaveReadingComfort(path, {}));
    EXPECT_EQ(LoadChapterPlace(path, Gb("书库乙"), Gb("书")), second);
}

// The table may be missing from a comfort.db made before places were kept, and the file may not
// be a database at all: no place, no crash, and the reading choices load as before.
TEST(ChapterPlaceStore, AFileWithoutTheTableOrNotADatabaseGivesTheTop) {
    TempDir dir;
    const std::string path = dir.File(kComfortDatabaseFile);
    ReadingComfort comfort;
    comfort.style.indentCharacters = 2;
    ASSERT_TRUE(SaveReadingComfort(path, comfort));
    EXPECT_EQ(LoadChapterPlace(path, Gb("书库"), Gb("书")), std::nullopt);

    const std::string broken = dir.File("broken.db");
    {
        std::ofstream out(broken, std::ios::binary);
        out << std::string(4096, 'x');
    }
    EXPECT_EQ(LoadChapterPlace(broken, Gb("书库"), Gb("书")), std::nullopt);
    EXPECT_FALSE(SaveChapterPlace(broken, Gb("书库"), Gb("书"), {1, 0.5, "x"}));
    EXPECT_FALSE(ForgetChapterPlace(broken, Gb("书库"), Gb("书")));
    EXPECT_EQ(ReadFileBytes(broken), std::string(4096, 'x'));

    // Values no view gives, written by hand: brought into range, or no place.
    ASSERT_TRUE(SaveChapterPlace(path, Gb("书库"), Gb("书"), {2, 0.5, "x"}));
    SqliteConnection db;
    ASSERT_TRUE(db.Open(path, SqliteOpenMode::ReadWrite));
    ASSERT_TRUE(db.Execute("UPDATE chapter_place SET fraction = 7.5"));
    EXPECT_EQ(LoadChapterPlace(path, Gb("书库"), Gb("书")), (ChapterPlace{2, 1.0, "x"}));
    ASSERT_TRUE(db.Execute("UPDATE chapter_place SET chapter = -4"));
    EXPECT_EQ(LoadChapterPlace(path, Gb("书库"), Gb("书")), std::nullopt);
}

TEST(ChapterPlaceStore, KeptPlaceBringsValuesIntoRange) {
    std::string long_paragraph;
    for (int i = 0; i < 45; ++i)
        long_paragraph += "段";
    std::string forty_chars;
    for (int i = 0; i < kPlaceParagraphCharacters; ++i)
        forty_chars += "段";
    const struct {
        ChapterPlace given;
        ChapterPlace kept;
    } cases[] = {
        {{1, 0.5, "abc"}, {1, 0.5, "abc"}},
        {{1, -0.2, ""}, {1, 0, ""}},
        {{1, 1.5, ""}, {1, 1, ""}},
        {{1, std::numeric_limits<double>::quiet_NaN(), ""}, {1, 0, ""}},
        {{1, std::numeric_limits<double>::infinity(), ""}, {1, 0, ""}},
        {{1, 0.1, long_paragraph}, {1, 0.1, forty_chars}},
        // A character cut short at the end is dropped, not kept half.
        {{1, 0.1, std::string("ab\xE6\xAE", 4)}, {1, 0.1, "ab"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeptPlace(c.given), c.kept) << c.given.paragraph << " " << c.given.fraction;
}

class ChapterPlaceFlowTest : public ReadingTest {
protected:
    ChapterPlaceFlowTest() {
        AddTestSite();
        reader.SetPlaceFile(PlaceFile());
    }
    [[nodiscard]] std::string PlaceFile() const { return dir.File(kComfortDatabaseFile); }
    [[nodiscard]] std::optional<ChapterPlace> Kept(const Text& book = Gb("书0")) const {
        return LoadChapterPlace(PlaceFile(), Gb("测试书库"), book);
    }
    // Book 书0 shelved, with chapter `chapter` shown.
    void ShelveAt(int chapter) {
        OpenBook("100", "1");
        reader.AddToBookshelf();
        view.chapterList.SelectRow(chapter);
        reader.OnChapterActivated();
        (void)TakeMessages();
    }
    // 书1, which is not on the shelf.
    void OpenOtherBook() { OpenBook("200", "1", 1); }
    void LoadShelfRow(int row) {
        reader.RefreshBookshelf();
        view.bookshelf.SelectRow(row);
        reader.LoadBookmark();
    }
};

// The view's reports go to the session only; the file is written when the book is left or the
// window closes (KeepPlace), and db1.mdb does not change for it.
TEST_F(ChapterPlaceFlowTest, ThePlaceIsWrittenWhenLeftNotAtEachReport) {
    ShelveAt(3);
    EXPECT_EQ(Kept(), TopOfChapter(3));
    const std::string db1 = ReadFileBytes(dir.File("db1.mdb"));
    reader.NotePlace(0.25, "甲");
    reader.NotePlace(0.5, "乙段开头");
    EXPECT_EQ(reader.Session().CurrentPlace, (ChapterPlace{3, 0.5, "乙段开头"}));
    EXPECT_EQ(Kept(), TopOfChapter(3));
    reader.KeepPlace();
    EXPECT_EQ(Kept(), (ChapterPlace{3, 0.5, "乙段开头"}));
    EXPECT_EQ(ReadFileBytes(dir.File("db1.mdb")), db1);

    // Opening another book keeps the place of the one left.
    reader.NotePlace(0.75, "丙");
    OpenOtherBook();
    EXPECT_EQ(Kept(), (ChapterPlace{3, 0.75, "丙"}));
    EXPECT_EQ(reader.Session().CurrentPlace, TopOfChapter(0));
    EXPECT_EQ(ReadFileBytes(dir.File("db1.mdb")), db1);
}

TEST_F(ChapterPlaceFlowTest, LoadingTheBookmarkOpensAtThePlaceKept) {
    ShelveAt(3);
    reader.NotePlace(0.5, "乙段开头");
    OpenOtherBook(); // leaves 书0 at its place
    view.chapter.places.clear();

    LoadShelfRow(0);
    EXPECT_EQ(reader.Session().CurrentChapterIndex, 3);
    ASSERT_EQ(view.chapter.places.size(), 1u);
    EXPECT_EQ(view.chapter.places.back(), (ChapterPlace{3, 0.5, "乙段开头"}));
    EXPECT_EQ(reader.Session().CurrentPlace, (ChapterPlace{3, 0.5, "乙段开头"}));
    // The bookmark written at the end of the display keeps the place as it was.
    EXPECT_EQ(Kept(), (ChapterPlace{3, 0.5, "乙段开头"}));

    // The chapter drawn again (a new font size) stays at the place; the next one opens at its top.
    reader.ChooseFontSize(0);
    EXPECT_EQ(view.chapter.places.back(), (ChapterPlace{3, 0.5, "乙段开头"}));
    reader.NextChapter();
    EXPECT_EQ(view.chapter.places.back(), TopOfChapter(4));
    EXPECT_EQ(Kept(), TopOfChapter(4));
}

// A place for another chapter than the bookmark's (an older reader moved the bookmark) or no
// file at all opens the bookmark's chapter at its top; a deleted entry forgets its place.
TEST_F(ChapterPlaceFlowTest, APlaceThatDoesNotFitTheBookmarkOpensAtTheTop) {
    ShelveAt(3);
    OpenOtherBook();
    ASSERT_TRUE(SaveChapterPlace(PlaceFile(), Gb("测试书库"), Gb("书0"), {5, 0.5, "x"}));
    LoadShelfRow(0);
    EXPECT_EQ(reader.Session().CurrentChapterIndex, 3);
    EXPECT_EQ(view.chapter.places.back(), TopOfChapter(3));

    OpenOtherBook();
    std::filesystem::remove(PlaceFile());
    LoadShelfRow(0);
    EXPECT_EQ(reader.Session().CurrentChapterIndex, 3);
    EXPECT_EQ(view.chapter.places.back(), TopOfChapter(3));

    reader.NotePlace(0.5, "x");
    reader.KeepPlace();
    ASSERT_TRUE(Kept());
    view.bookshelf.SelectRow(0);
    reader.DeleteBookmark();
    EXPECT_EQ(Kept(), std::nullopt);
}

// A book off the shelf keeps no place; a broken comfort.db loses the place, never the bookmark.
TEST_F(ChapterPlaceFlowTest, NoPlaceOffTheShelfAndABrokenFileKeepsTheBookmark) {
    OpenBook("100", "1");
    reader.NotePlace(0.5, "x");
    reader.KeepPlace();
    OpenOtherBook();
    EXPECT_FALSE(std::filesystem::exists(PlaceFile()));

    {
        std::ofstream out(PlaceFile(), std::ios::binary);
        out << std::string(2048, 'x');
    }
    ShelveAt(2);
    reader.NotePlace(0.5, "x");
    reader.KeepPlace();
    view.chapterList.SelectRow(6);
    reader.OnChapterActivated();
    EXPECT_EQ(ShelfRecords().at(0).at(5), "6");
    LoadShelfRow(0);
    EXPECT_EQ(reader.Session().CurrentChapterIndex, 6);
    EXPECT_EQ(view.chapter.places.back(), TopOfChapter(6));
    EXPECT_TRUE(storeErrors.empty());
}

} // namespace
} // namespace veltrane::test
