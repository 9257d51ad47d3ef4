/*
 * Checks the reader's search on one chosen site against a loopback test site. Each test puts an
 * answer at a search path, runs Search, then reads the result panel through ResultRows, the
 * reader's Found arrays and the messages taken from the fixture. Author cells decide how many rows
 * the list has, names overwrite those rows in order, and ids and sub-ids land in separate arrays,
 * so a row without an id is shown but cannot be opened. The last test starts a second search from
 * a dispatch hook while the first answer is still delayed.
 */
#include "reading_fixture.h"

namespace veltrane::test {
namespace {

using Messages = std::vector<std::pair<Text, Text>>;

class SearchBooksTest : public ReadingTest {
protected:
    SearchBooksTest() { AddTestSite(); }

    // Pairs column 0 with column 1 of each shown row as name and author.
    std::vector<std::pair<Text, Text>> ResultRows() const {
        std::vector<std::pair<Text, Text>> rows;
        for (int r = 0; r < view.searchResults.RowCount(); ++r)
            rows.emplace_back(view.searchResults.CellText(r, 0), view.searchResults.CellText(r, 1));
        return rows;
    }
    // The message pair expected whenever a search yields no ids or cannot be made at all.
    static Messages NotFound() {
        return {{Gb("请检查输入的书名是否正确或该网站不存在此图书！"), Gb("错误信息")}};
    }
};

// Three author cells but only two id and sub-id pairs: the third row is built from bare cells.
TEST_F(SearchBooksTest, ThreeAuthorsTwoIdsSucceedsAndTheThirdRowCannotBeOpened) {
    site.Put("/search", BookRow(Gb("甲书"), Gb("张三"), "11", "1") +
                            BookRow(Gb("乙书"), Gb("李四"), "22", "2") + "<tr>" +
                            NameCell(Gb("丙书")) + AuthorCell(Gb("王五")) + "</tr>");
    Search(Gb("书"));

    EXPECT_EQ(ResultRows(),
              (std::vector<std::pair<Text, Text>>{
                  {Gb("甲书"), Gb("张三")}, {Gb("乙书"), Gb("李四")}, {Gb("丙书"), Gb("王五")}}));
    EXPECT_EQ(reader.Found().bookIds, (std::vector<Text>{"11", "22"}));
    EXPECT_EQ(reader.Found().bookSubIds, (std::vector<Text>{"1", "2"}));
    // After a successful search the first row is selected.
    EXPECT_EQ(view.searchResults.SelectedRow(), 0);
    EXPECT_TRUE(view.searchResultsVisible);
    EXPECT_EQ(reader.Found().siteName, Gb("测试书库"));
    EXPECT_TRUE(TakeMessages().empty());

    // The third row has no id: opening it changes nothing and leaves the panel up for another pick.
    view.searchResults.SelectRow(2);
    // The request count is taken first, to show that opening an id-less row sends nothing.
    const size_t requests = site.Requests().size();
    reader.OpenSelectedBook();
    EXPECT_TRUE(view.searchResultsVisible);
    EXPECT_EQ(reader.Session().CurrentBookName, "");
    EXPECT_EQ(reader.Session().ChapterListUrl, "");
    EXPECT_EQ(site.Requests().size(), requests);
    EXPECT_EQ(view.chapter.navigations.size(), 0u);
    // No row selected at all: the same.
    view.searchResults.SelectRow(-1);
    reader.OpenSelectedBook();
    EXPECT_TRUE(view.searchResultsVisible);
    EXPECT_EQ(reader.Session().CurrentBookId, "");
}

// The rows come from the author cells and names fill them in order. A row with no name keeps its
// 1-based number, here 3.
TEST_F(SearchBooksTest, NamesOnlyOverwriteTheRowsTheAuthorsMade) {
    // Three authors, two names: the third row keeps its number.
    site.Put("/search", NameCell(Gb("甲书")) + NameCell(Gb("乙书")) + AuthorCell("a1") +
                            AuthorCell("a2") + AuthorCell("a3") + IdCell("1") + SubCell("1"));
    Search(Gb("书"));
    EXPECT_EQ(ResultRows(), (std::vector<std::pair<Text, Text>>{
                                {Gb("甲书"), "a1"}, {Gb("乙书"), "a2"}, {"3", "a3"}}));

    // Two authors, three names: the third name is dropped.
    site.Put("/search", NameCell("n1") + NameCell("n2") + NameCell("n3") + AuthorCell("a1") +
                            AuthorCell("a2") + IdCell("1") + SubCell("1"));
    Search(Gb("书"));
    EXPECT_EQ(ResultRows(), (std::vector<std::pair<Text, Text>>{{"n1", "a1"}, {"n2", "a2"}}));
}

// No author cells means no rows. The ids still count as found, so the panel shows over an empty
// list and no message is given.
TEST_F(SearchBooksTest, IdsWithoutAuthorsShowThePanelOverAnEmptyList) {
    site.Put("/search", IdCell("5") + SubCell("1") + NameCell("n1"));
    Search(Gb("书"));
    EXPECT_EQ(view.searchResults.RowCount(), 0);
    EXPECT_EQ(view.searchResults.SelectedRow(), -1);
    EXPECT_TRUE(view.searchResultsVisible);
    EXPECT_TRUE(TakeMessages().empty());
    // Nothing to open there.
    reader.OpenSelectedBook();
    EXPECT_EQ(reader.Session().CurrentBookId, "");
}

// Authors without ids keep their rows, but the search counts as not found. The session's site name
// is left as it was, shown by the name set just below.
TEST_F(SearchBooksTest, AuthorsWithoutIdsKeepTheRowsAndReportNotFound) {
    view.searchResultsVisible = true; // left open by an earlier search
    reader.Book().SessionForTests().CurrentSiteName = Gb("旧书库");
    site.Put("/search", AuthorCell("a1") + AuthorCell("a2") + SubCell("1"));
    Search(Gb("书"));
    EXPECT_EQ(view.searchResults.RowCount(), 2);
    EXPECT_EQ(reader.Found().bookIds.size(), 0u);
    EXPECT_EQ(TakeMessages(), NotFound());
    EXPECT_TRUE(view.searchResultsVisible);
    EXPECT_EQ(reader.Session().CurrentSiteName, Gb("旧书库"));
}

// Blanks become +, while &, = and + become %26, %3D and %2B, % becomes %25, and Chinese characters
// are sent as their GBK bytes.
TEST_F(SearchBooksTest, TheNameIsPostedFormEncodedInTheCodePage) {
    struct Case {
        Text name;
        std::string body;
    };
    const Case cases[] = {
        {Gb("天 & 地=人"), "searchclass=1&searchkey=%CC%EC+%26+%B5%D8%3D%C8%CB"},
        {"   ", "searchclass=1&searchkey=+++"}, // blanks only is not empty: it is searched
        {"a+b%c", "searchclass=1&searchkey=a%2Bb%25c"},
    };
    site.Put("/search", BookRow("n", "a", "1", "1"));
    for (const auto& c : cases) {
        Search(c.name);
        const auto requests = site.Requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.back().method, "POST");
        EXPECT_EQ(requests.back().target, "/search");
        EXPECT_EQ(requests.back().body, c.body);
    }
    EXPECT_TRUE(TakeMessages().empty());
}

// The earlier search leaves one id in Found. The empty name then clears the list, keeps that id,
// sends no second request and leaves the panel hidden.
TEST_F(SearchBooksTest, EmptyNameIsRefusedAfterTheListIsEmptied) {
    site.Put("/search", BookRow("n", "a", "1", "1"));
    Search(Gb("书"));
    view.searchResultsVisible = false;
    Search("");
    EXPECT_EQ(TakeMessages(), (Messages{{Gb("请输入书名！"), Gb("错误！")}}));
    EXPECT_EQ(view.searchResults.RowCount(), 0);
    EXPECT_EQ(reader.Found().bookIds, std::vector<Text>{"1"}); // kept
    EXPECT_FALSE(view.searchResultsVisible);
    EXPECT_EQ(site.Requests().size(), 1u);
}

// Index 0 is the fixture's own site, so item 1 is the added one at port 1 of the loopback, where
// the connection cannot be made.
TEST_F(SearchBooksTest, UnreachableSiteOrMissingProfileIsNotFound) {
    AddSite(TestProfile(Gb("断线书库"), "http://127.0.0.1:1"));
    view.siteChooser.SelectItem(1);
    Search(Gb("书"));
    EXPECT_EQ(TakeMessages(), NotFound());

    view.siteChooser.SelectItem(-1); // no site: empty profile, empty address
    Search(Gb("书"));
    EXPECT_EQ(TakeMessages(), NotFound());
    EXPECT_FALSE(view.searchResultsVisible);
}

// A second search started while the first answer is read: the list and the arrays hold the
// second search's books only.
TEST_F(SearchBooksTest, ASearchStartedMeanwhileDecidesTheResults) {
    site.Put("/search", BookRow("first", "a", "1", "1"), std::chrono::milliseconds(300));
    site.Put("/search2", BookRow("second", "b", "2", "2") + BookRow("third", "c", "3", "3"));
    AddSite(TestProfile(Gb("乙"), Base()));
    SiteProfile second = TestProfile(Gb("第二"), Base());
    second.searchUrl = Base() + "/search2";
    AddSite(second);
    WhenDispatched({[&] {
                       view.siteChooser.SelectItem(2);
                       Search(Gb("别的书"));
                   }},
                   [&] { return site.RequestsFor("/search") > 0; });
    Search(Gb("书"));
    ASSERT_TRUE(PendingFired());
    EXPECT_EQ(ResultRows(), (std::vector<std::pair<Text, Text>>{{"second", "b"}, {"third", "c"}}));
    EXPECT_EQ(reader.Found().bookIds, (std::vector<Text>{"2", "3"}));
    EXPECT_EQ(reader.Found().siteName, Gb("第二"));
    EXPECT_TRUE(TakeMessages().empty());
}

} // namespace
} // namespace veltrane::test
