// Results of several sites merged into one row per book and ranked against the keyword.

#include "reading/search/merged_books.h"
#include "text/codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltrane::test {
namespace {

// One row as a given site lists it; site is the index the results are added under.
struct Listing {
    int site;
    const char* name;
    const char* author;
};

// Keeps the listings of one site, named 站 plus its number, and gives every row an id counted from
// 1 and sub-id 0, so no row is left out for lacking ids.
SearchResults SiteResults(const std::vector<Listing>& listings, int site) {
    SearchResults found;
    found.siteName = Gb("站") + NumberToText(site);
    for (const Listing& l : listings) {
        if (l.site != site)
            continue;
        found.rows.push_back({Gb(l.name), Gb(l.author)});
        found.bookIds.push_back(std::to_string(found.bookIds.size() + 1));
        found.bookSubIds.push_back("0");
    }
    return found;
}

// Each ranked row as "name/author@site,site".
std::vector<std::string> RankedRows(const std::vector<Listing>& listings, const char* keyword,
                                    const std::vector<int>& arrivalOrder) {
    // Results are added in arrival order, so the cases can check that a book's sources follow site
    // index instead.
    MergedBooks merged;
    for (const int site : arrivalOrder)
        merged.Add(site, SiteResults(listings, site));
    std::vector<std::string> rows;
    for (const MergedBook& book : merged.Ranked(Gb(keyword))) {
        std::string row =
            Gb18030ToUtf8(book.First().name) + "/" + Gb18030ToUtf8(book.First().author) + "@";
        for (const FoundBook& source : book.sources)
            row += Gb18030ToUtf8(source.siteName).substr(3) +
                   (&source == &book.sources.back() ? "" : ",");
        rows.push_back(row);
    }
    return rows;
}

TEST(MergedBooks, MergesByNameAndAuthorAndRanksByMatchThenSites) {
    struct Case {
        const char* what;
        std::vector<Listing> listings;
        const char* keyword;
        std::vector<int> arrival;
        std::vector<std::string> rows;
    };
    // In the first case site 1 arrives before site 0, yet the row lists 0,1. In the ranking case,
    // 剑歌二 leads its prefix group by being on two sites, and 剑歌一 precedes 剑歌三 as found first. The
    // full-width ＡＢＣ matches abc exactly, so abc ranks above xABC, which only contains it.
    const Case cases[] = {
        {"same name and author on two sites: one row, sites in chooser order",
         {{1, "剑歌", "南山"}, {0, "剑歌", "南山"}},
         "剑歌",
         {1, 0},
         {"剑歌/南山@0,1"}},
        {"blanks and full-width forms do not part a book",
         {{0, " 剑歌ＡＢ１ ", "南山"}, {1, "剑歌AB1", "　南山"}},
         "剑歌",
         {0, 1},
         {" 剑歌ＡＢ１ /南山@0,1"}},
        {"another author is another book",
         {{0, "剑歌", "南山"}, {1, "剑歌", "北海"}},
         "剑歌",
         {0, 1},
         {"剑歌/南山@0", "剑歌/北海@1"}},
        {"exact, then prefix, then contains, then the rest",
         {{0, "长剑歌", "a"}, {0, "无关", "剑歌客"}, {0, "剑歌行", "b"}, {0, "剑歌", "c"}},
         "剑歌",
         {0},
         {"剑歌/c@0", "剑歌行/b@0", "长剑歌/a@0", "无关/剑歌客@0"}},
        {"within a group, more sites first; then first found",
         {{0, "剑歌一", "a"}, {0, "剑歌二", "b"}, {1, "剑歌二", "b"}, {0, "剑歌三", "c"}},
         "剑歌",
         {0, 1},
         {"剑歌二/b@0,1", "剑歌一/a@0", "剑歌三/c@0"}},
        {"ASCII letters rank without regard to case",
         {{0, "xABC", "a"}, {0, "abc", "b"}},
         "ＡＢＣ",
         {0},
         {"abc/b@0", "xABC/a@0"}},
        {"a site listing a book twice counts once",
         {{0, "剑歌", "a"}, {0, "剑歌", "a"}},
         "剑歌",
         {0},
         {"剑歌/a@0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RankedRows(c.listings, c.keyword, c.arrival), c.rows);
    }
}

// Two rows but one id, so only the first row pairs with an id and sub-id, and a single book is
// merged.
TEST(MergedBooks, RowsWithoutIdsAreLeftOut) {
    SearchResults found;
    found.siteName = "s";
    found.rows = {{Gb("甲"), "a"}, {Gb("乙"), "b"}};
    found.bookIds = {"1"};
    found.bookSubIds = {"1"};
    MergedBooks merged;
    merged.Add(0, found);
    EXPECT_EQ(merged.BookCount(), 1);
}

// MergedBook takes its sources and their site indices. One source shows its site name alone, while
// three show the first name and the count.
TEST(MergedBooks, TheSitesCellNamesTheFirstSiteAndHowMany) {
    MergedBook one{{FoundBook{"n", "a", "1", "1", Gb("演示书库")}}, {0}};
    EXPECT_EQ(SitesCellText(one), Gb("演示书库"));
    MergedBook three{{FoundBook{"n", "a", "1", "1", Gb("演示书库")},
                      FoundBook{"n", "a", "2", "1", Gb("演示文库")},
                      FoundBook{"n", "a", "3", "1", Gb("演示书屋")}},
                     {0, 1, 2}};
    EXPECT_EQ(SitesCellText(three), Gb("演示书库 等 3 个"));
}

} // namespace
} // namespace veltrane::test
