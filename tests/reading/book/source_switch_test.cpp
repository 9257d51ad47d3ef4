// Moving the open book to another site: the other sites that carry it, the chapter of the same
// title reopened there (numbering aside), the same position when none matches, and a shelved
// book's entry moving with its bookmark.

#include "reading_fixture.h"

#include "reading/book/source_candidates.h"

namespace veltrane::test {
namespace {

// A catalogue whose chapter k has the title `titles[k]`, its pages at c<k>.html.
Text Catalogue(const std::vector<Text>& titles) {
    // Chapter k's link is the k-th entry and points at the relative page c<k>.html, so a chapter's
    // index in the list is also the number in its address.
    Text page = "<html><body><ul>\n";
    for (std::size_t k = 0; k < titles.size(); ++k)
        page += "<li><a href=\"c" + std::to_string(k) + ".html\">" + titles[k] + "</a></li>\n";
    return page + "</ul></body></html>";
}

// Each title is the numbering pattern with N replaced by k+1, then " 云" and k+first. For example,
// Titles("第N章", 2) gives "第1章 云0" and "第2章 云1", while first = 100 gives "第1章 云100", whose name
// part matches no default title.
std::vector<Text> Titles(const char* numbering, int count, int first = 0) {
    std::vector<Text> titles;
    for (int k = 0; k < count; ++k)
        titles.push_back(TextReplaceAll(Gb(numbering), "N", NumberToText(k + 1)) + Gb(" 云") +
                         NumberToText(k + first));
    return titles;
}

TEST(ChapterTitleKey, NumberingAndBlanksDoNotPartTitles) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"第12章 风起", "风起", true},
        {"第十二章　风起", "12. 风起", true},
        {" 第 12 回 风起 ", "012、风起", true},
        {"第１２章 风起", "第12章 风起", true},
        {"第12章 风起", "第12章 云涌", false},
        {"第3章", "第3章", true}, // a number alone is matched whole
        {"第3章", "第4章", false},
    };
    // Only whether the two keys are equal is checked, never the key itself, so the tests hold
    // however ChapterTitleKey spells its keys.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(ChapterTitleKey(Gb(c.a)) == ChapterTitleKey(Gb(c.b)), c.same);
    }
}

class SwitchSiteTest : public ReadingTest {
protected:
    // Sets up two sites that carry the same book under different ids and sub-ids: 甲站 on the
    // fixture's site, and 乙站 on `other`.
    SwitchSiteTest() {
        AddTestSite(Gb("甲站"));
        const std::string url = other.Url("/");
        // Url("/") ends in a slash; it is cut off so the profile's base joins with paths that
        // begin with "/".
        AddSite(TestProfile(Gb("乙站"), url.substr(0, url.size() - 1)));
        site.Put("/search", BookRow(Gb("剑歌"), Gb("南山"), "100", "1"));
        // The leading blank in " 剑歌" and the same title by 别人 test two things: blanks must not
        // part a title, and another author's book must not be offered.
        other.Put("/search", BookRow(Gb(" 剑歌"), Gb("南山"), "300", "2") +
                                 BookRow(Gb("剑歌"), Gb("别人"), "301", "2"));
        site.Put("/book/1/100/index.html", Catalogue(Titles("第N章", 20)));
        // The other site lists a prologue first and numbers its chapters its own way.
        std::vector<Text> otherTitles{Gb("序章 开篇")};
        for (const Text& t : Titles("N.", 20))
            otherTitles.push_back(t);
        other.Put("/book/2/300/index.html", Catalogue(otherTitles));
    }
    // Always takes the first site, searches for 剑歌 and opens the first result, which is book 100
    // on 甲站.
    void OpenAtChapter(int chapter) {
        view.siteChooser.SelectItem(0);
        Search(Gb("剑歌"));
        view.searchResults.SelectRow(0);
        reader.OpenSelectedBook();
        reader.ShowChapter(chapter);
    }
    std::vector<SiteProfile> Profiles() {
        return {FindSiteProfile(siteStore, Gb("甲站")), FindSiteProfile(siteStore, Gb("乙站"))};
    }
    TestSite other;
};

TEST_F(SwitchSiteTest, OtherSitesAreListedWithTheirNewestChapterAndCount) {
    const std::vector<OtherSite> sites =
        FindOtherSites(Profiles(), Gb("甲站"), Gb("剑歌"), Gb("南山"));
    ASSERT_EQ(sites.size(), 1u); // the same name by another author is another book
    EXPECT_EQ(sites[0].book.siteName, Gb("乙站"));
    EXPECT_EQ(sites[0].book.id, "300");
    // The count is the 20 numbered chapters plus the prologue, and the newest is the last entry,
    // Titles("N.", 20)[19].
    EXPECT_EQ(sites[0].chapters, 21);
    EXPECT_EQ(sites[0].newestChapter, Gb("20. 云19"));
    EXPECT_EQ(OtherSiteLine(sites[0]), Gb("乙站  20. 云19（共 21 章）"));
}

TEST_F(SwitchSiteTest, AShelvedBookReopensAtTheSameTitleAndItsEntryMoves) {
    OpenAtChapter(5);
    reader.AddToBookshelf();
    TakeMessages();
    const std::vector<OtherSite> sites =
        FindOtherSites(Profiles(), Gb("甲站"), Gb("剑歌"), Gb("南山"));
    ASSERT_EQ(sites.size(), 1u);
    reader.SwitchSite(sites[0].book);

    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_EQ(reader.Session().CurrentSiteName, Gb("乙站"));
    EXPECT_EQ(view.siteChooser.ItemText(view.siteChooser.SelectedItem()), Gb("乙站"));
    // Chapter 5 on 甲站 is "第6章 云5", whose key matches "6. 云5"; that title sits at index 6 on 乙站
    // because the prologue comes first.
    EXPECT_EQ(reader.Session().CurrentChapterIndex, 6); // "6. 云5", after the prologue
    EXPECT_EQ(view.chapterList.SelectedRow(), 6);
    // Only the matched chapter is fetched, and only once.
    EXPECT_EQ(other.RequestsFor("/book/2/300/c6.html"), 1);
    const auto records = ShelfRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0][static_cast<int>(ShelfColumn::SiteName)], Gb("乙站"));
    EXPECT_EQ(records[0][static_cast<int>(ShelfColumn::BookId)], "300");
    EXPECT_EQ(records[0][static_cast<int>(ShelfColumn::BookSubId)], "2");
    EXPECT_EQ(records[0][static_cast<int>(ShelfColumn::ChapterIndex)], "6");
    ASSERT_EQ(view.bookshelf.RowCount(), 1);
    EXPECT_EQ(view.bookshelf.CellText(0, 3), Gb("乙站"));
}

TEST_F(SwitchSiteTest, WithNoChapterOfThatTitleTheSamePositionOpensAndTheReaderIsTold) {
    // Titles end in 云100 to 云119 here, so none shares a key with "第6章 云5"; the index stays 5 and a
    // 换源 message is given.
    other.Put("/book/2/300/index.html", Catalogue(Titles("第N章", 20, 100)));
    OpenAtChapter(5);
    reader.SwitchSite({Gb("剑歌"), Gb("南山"), "300", "2", Gb("乙站")});
    EXPECT_EQ(reader.Session().CurrentChapterIndex, 5);
    const auto messages = TakeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].second, Gb("换源"));
    EXPECT_TRUE(ShelfRecords().empty()); // a book not on the shelf stays off it
}

// The site listed a catalogue when 换源 looked, but answers 404 when the book moves there.
TEST_F(SwitchSiteTest, AFailedMoveChangesNothingAndSaysSo) {
    // 丙站 shares the fixture site's base, but its catalogue template points under /gone/. Per the
    // comment above, that path answers 404 once the move is tried.
    SiteProfile gone = TestProfile(Gb("丙站"), Base());
    gone.chapterListUrlTemplate = Base() + Gb("/gone/文章序号/index.html");
    AddSite(gone);
    OpenAtChapter(9);
    reader.AddToBookshelf();
    reader.NotePlace(0.5, "段落");
    TakeMessages();
    const auto recordsBefore = ShelfRecords();
    // Session, shelf rows and chooser are captured before the move, so each can be compared whole
    // after the failed one.
    const ReadingSession before = reader.Session();
    const int chooserBefore = view.siteChooser.SelectedItem();

    reader.SwitchSite({Gb("剑歌"), Gb("南山"), "100", "1", Gb("丙站")});

    const auto messages = TakeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, SiteSwitchFailedMessage(Gb("丙站")));
    EXPECT_EQ(messages[0].second, Gb("换源"));
    EXPECT_EQ(ShelfRecords(), recordsBefore);
    ASSERT_EQ(recordsBefore.size(), 1u);
    EXPECT_EQ(recordsBefore[0][static_cast<int>(ShelfColumn::ChapterIndex)], "9");
    EXPECT_EQ(reader.Session().CurrentSiteName, Gb("甲站"));
    EXPECT_EQ(reader.Session().CurrentChapterIndex, 9);
    EXPECT_EQ(reader.Session().CurrentPlace, before.CurrentPlace);
    // Shows that NotePlace really moved the place, so the equality with `before` cannot pass
    // merely because both sit at the top.
    EXPECT_FALSE(reader.Session().CurrentPlace.AtTop());
    EXPECT_EQ(reader.Session().Catalogue.entries.size(), 20u);
    EXPECT_EQ(view.chapterList.RowCount(), 20);
    EXPECT_EQ(view.siteChooser.SelectedItem(), chooserBefore);
}

} // namespace
} // namespace veltrane::test
