// The plain calls the tools read a site with, free of any window: a search's results as the
// reader's four passes give them, a paged catalogue with every chapter's address, one chapter.

#include "reading/search/one_site_search.h"
#include "reading/site/site_reading.h"
#include "reading_fixture.h"

namespace veltrane::test {
namespace {

class SiteReadingTest : public ReadingTest {
protected:
    SiteProfile Profile() const { return TestProfile(Gb("测试书库"), Base()); }
};

// A site may list more or fewer names, ids and sub-ids than authors: the authors make the rows,
// names fill only those rows, and a row opens only with an id and a sub-id at its position.
TEST_F(SiteReadingTest, SearchResultsFollowTheAuthorsAndOpenOnlyRowsWithBothIds) {
    struct Case {
        const char* what;
        Text page;
        std::vector<ResultRow> rows;
        std::vector<bool> opens; // per row
        bool foundAny;
    };
    const Case cases[] = {
        {"one of each per book",
         BookRow("n1", "a1", "11", "1") + BookRow("n2", "a2", "22", "2"),
         {{"n1", "a1"}, {"n2", "a2"}},
         {true, true},
         true},
        {"three authors, two ids: the third row cannot be opened",
         AuthorCell("a1") + AuthorCell("a2") + AuthorCell("a3") + NameCell("n1") + NameCell("n2") +
             NameCell("n3") + IdCell("1") + IdCell("2") + SubCell("1") + SubCell("2") +
             SubCell("3"),
         {{"n1", "a1"}, {"n2", "a2"}, {"n3", "a3"}},
         {true, true, false},
         true},
        {"two names for three authors: the third row keeps its number",
         AuthorCell("a1") + AuthorCell("a2") + AuthorCell("a3") + NameCell("n1") + NameCell("n2") +
             IdCell("1") + IdCell("2") + IdCell("3") + SubCell("1") + SubCell("2") + SubCell("3"),
         {{"n1", "a1"}, {"n2", "a2"}, {"3", "a3"}},
         {true, true, true},
         true},
        {"more ids than authors: the ids add no row",
         AuthorCell("a1") + NameCell("n1") + NameCell("n2") + IdCell("1") + IdCell("2") +
             SubCell("1") + SubCell("2"),
         {{"n1", "a1"}},
         {true},
         true},
        {"a sub-id missing for the second row",
         AuthorCell("a1") + AuthorCell("a2") + IdCell("1") + IdCell("2") + SubCell("1"),
         {{"1", "a1"}, {"2", "a2"}},
         {true, false},
         true},
        {"authors without ids found nothing",
         AuthorCell("a1") + SubCell("1"),
         {{"1", "a1"}},
         {false},
         false},
        {"ids without authors found something, with no row",
         IdCell("5") + SubCell("1"),
         {},
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        site.Put("/search", c.page);
        const SearchResults found = SearchSite(Profile(), Gb("书"));
        EXPECT_EQ(found.siteName, Gb("测试书库"));
        EXPECT_EQ(found.rows, c.rows);
        EXPECT_EQ(found.FoundAny(), c.foundAny);
        for (std::size_t r = 0; r < c.opens.size(); ++r) {
            const std::optional<FoundBook> book = found.Book(static_cast<int>(r));
            ASSERT_EQ(book.has_value(), c.opens[r]) << "row " << r;
            if (book) {
                EXPECT_EQ(*book, (FoundBook{c.rows[r].name, c.rows[r].author, found.bookIds[r],
                                            found.bookSubIds[r], Gb("测试书库")}));
            }
        }
        EXPECT_FALSE(found.Book(-1));
        EXPECT_FALSE(found.Book(static_cast<int>(c.rows.size())));
    }
    // Every search sent one request, the form in the site's code page.
    ASSERT_EQ(site.Requests().size(), std::size(cases));
    EXPECT_EQ(site.Requests().back().body, "searchclass=1&searchkey=%CA%E9");
}

TEST_F(SiteReadingTest, AnUnreachableSiteOrAnEmptyProfileFindsNothing) {
    EXPECT_FALSE(SearchSite(TestProfile(Gb("断线"), "http://127.0.0.1:1"), "x").FoundAny());
    const SearchResults none = SearchSite(SiteProfile(), "x");
    EXPECT_TRUE(none.rows.empty());
    EXPECT_FALSE(none.FoundAny());
}

// Three catalogue pages linked by next-page links, one of them root-relative; each chapter's
// address resolved against the book's addresses.
TEST_F(SiteReadingTest, ACataloguesPagesAreReadInOrderWithEveryChaptersAddress) {
    const auto rows = [](std::initializer_list<int> ks) {
        Text text;
        for (int k : ks)
            text += "<li><a href=\"c" + std::to_string(k) + ".html\">" + ChapterTitle("100", k) +
                    "</a></li>\n";
        return text;
    };
    const auto next = [](const std::string& href) {
        return "<a class=\"next\" href=\"" + href + "\">next</a>";
    };
    site.Put("/book/1/100/index.html", rows({0, 1}) + next("index_2.html"));
    site.Put("/book/1/100/index_2.html", rows({2}) + next("/book/1/100/index_3.html"));
    site.Put("/book/1/100/index_3.html", rows({3, 4}));
    SiteProfile profile = Profile();
    profile.catalogueNextPagePattern = "<a class=\"next\" href=\"([^\"]+)\">";

    const ChapterCatalogue catalogue = ReadCatalogue(profile, "100", "1");
    EXPECT_EQ(catalogue.listUrl, Base() + "/book/1/100/index.html");
    EXPECT_EQ(catalogue.chapterUrlPrefix, Base() + "/book/1/100/");
    ASSERT_EQ(catalogue.entries.size(), 5u);
    for (int k = 0; k < 5; ++k) {
        const CatalogueEntry& entry = catalogue.entries[static_cast<std::size_t>(k)];
        EXPECT_EQ(entry.title, ChapterTitle("100", k));
        EXPECT_EQ(entry.page, "c" + std::to_string(k) + ".html");
        EXPECT_EQ(catalogue.ChapterUrl(k), Base() + "/book/1/100/c" + std::to_string(k) + ".html");
    }
    // Outside the catalogue: the bare chapter address, as the reader fetches it.
    EXPECT_EQ(catalogue.ChapterUrl(5), Base() + "/book/1/100/");
    EXPECT_EQ(catalogue.ChapterUrl(-1), Base() + "/book/1/100/");
    EXPECT_EQ(site.Targets(),
              (std::vector<std::string>{"/book/1/100/index.html", "/book/1/100/index_2.html",
                                        "/book/1/100/index_3.html"}));

    const ChapterText chapter = ReadChapter(profile, catalogue.ChapterUrl(3));
    EXPECT_EQ(chapter, (ChapterText{ChapterTitle("100", 3), ChapterBody("100", 3)}));
}

// A catalogue page without chapters, or one the site does not answer, is empty; its addresses
// are still set.
TEST_F(SiteReadingTest, ACatalogueWithoutChaptersIsEmpty) {
    site.Put("/book/9/100/index.html", "<html>no list here</html>");
    const ChapterCatalogue catalogue = ReadCatalogue(Profile(), "100", "9");
    EXPECT_EQ(catalogue.matches, 0);
    EXPECT_TRUE(catalogue.entries.empty());
    EXPECT_EQ(catalogue.ChapterUrl(0), Base() + "/book/9/100/");
    site.Stop();
    EXPECT_TRUE(ReadCatalogue(Profile(), "100", "1").entries.empty());
}

} // namespace
} // namespace veltrane::test
