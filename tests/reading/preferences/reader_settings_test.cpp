/*
 * Checks how the reader loads its font-size and background picks from the 设置 table of db1.mdb, how
 * it saves them, and when a pick redraws the chapter. Each test seeds the table with raw records
 * through its own RecordSetStore and drives the fixture's Reader. It then reads the table back and
 * inspects the in-memory view. The constructor registers the test site first, so tests can open a
 * book.
 */
#include "reading_fixture.h"

namespace veltrane::test {
namespace {

class ReaderSettingsTest : public ReadingTest {
protected:
    ReaderSettingsTest() { AddTestSite(); }

    // Returns every record of 设置 in table order as (column 0, column 1) pairs; i and MoveNext
    // advance together, so exactly RecordCount records are read.
    std::vector<std::pair<long long, long long>> SettingsRecords() const {
        RecordSetStore store;
        store.Connect(dir.File("db1.mdb"));
        store.OpenTable(Gb("设置"));
        std::vector<std::pair<long long, long long>> records;
        for (int i = 0; i < store.RecordCount(); ++i, store.MoveNext())
            records.emplace_back(store.ReadInteger(0), store.ReadInteger(1));
        return records;
    }
    // Appends one record without clearing the table, so calling it twice leaves two records,
    // unlike the fixture's UseSettings.
    void StoreSettings(long long font, long long background) {
        RecordSetStore store;
        store.Connect(dir.File("db1.mdb"));
        store.OpenTable(Gb("设置"));
        store.AddRecord();
        store.WriteInteger(0, font);
        store.WriteInteger(1, background);
        store.Update();
    }
};

TEST_F(ReaderSettingsTest, EmptyTableLoadsTheFirstItems) {
    reader.LoadReaderSettings();
    EXPECT_EQ(view.fontSize.SelectedItem(), 0);
    EXPECT_EQ(view.background.SelectedItem(), 0);
    EXPECT_TRUE(SettingsRecords().empty()); // loading writes nothing
}

TEST_F(ReaderSettingsTest, TheFirstOfSeveralRecordsIsLoadedAndASaveLeavesOne) {
    StoreSettings(1, 2);
    StoreSettings(2, 3);
    reader.LoadReaderSettings();
    EXPECT_EQ(view.fontSize.SelectedItem(), 1);
    EXPECT_EQ(view.background.SelectedItem(), 2);
    // After loading (1, 2), picking background 3 rewrites the table to a single record that keeps
    // the loaded font 1, giving {1, 3}.
    reader.ChooseBackground(3);
    EXPECT_EQ(SettingsRecords(), (std::vector<std::pair<long long, long long>>{{1, 3}}));
}

TEST_F(ReaderSettingsTest, OutOfRangeValuesSelectTheLastItemOrNone) {
    StoreSettings(99, -4);
    reader.LoadReaderSettings();
    // The stored 99 lands on item 2, and -4 lands on -1, which selects nothing.
    EXPECT_EQ(view.fontSize.SelectedItem(), 2);
    EXPECT_EQ(view.background.SelectedItem(), -1);
}

TEST_F(ReaderSettingsTest, APickWithoutASelectedChapterOnlyStores) {
    OpenBook("100");
    // Row -1 clears the chapter selection.
    view.chapterList.SelectRow(-1);
    const size_t requests = site.Requests().size();
    reader.ChooseFontSize(1);
    reader.ChooseBackground(2);
    EXPECT_EQ(SettingsRecords(), (std::vector<std::pair<long long, long long>>{{1, 2}}));
    EXPECT_EQ(site.Requests().size(), requests);
    // The count is still the single navigation made before the picks, so nothing was redrawn.
    EXPECT_EQ(view.chapter.navigations.size(), 1u);
}

// The chapter shown is fetched again and redrawn, not the row that is merely selected.
TEST_F(ReaderSettingsTest, APickRedisplaysTheChapterShown) {
    OpenBook("100");
    reader.ShowChapter(5);
    view.chapterList.SelectRow(9);
    reader.ChooseFontSize(1);
    reader.ChooseBackground(2);
    // The fetch is for c5.html, the chapter shown, not c9.html of the selected row.
    EXPECT_EQ(site.Targets().back(), "/book/1/100/c5.html");
    EXPECT_EQ(ShownPage(), "<html><body bgcolor=\"aliceblue\"><h2>" + ChapterTitle("100", 5) +
                               ChapterBody("100", 5) + "</h2></body></html>");
    EXPECT_EQ(reader.Session().CurrentChapterIndex, 5);
    EXPECT_EQ(view.chapterList.SelectedRow(), 9);
    EXPECT_EQ(SettingsRecords(), (std::vector<std::pair<long long, long long>>{{1, 2}}));
}

} // namespace
} // namespace veltrane::test
