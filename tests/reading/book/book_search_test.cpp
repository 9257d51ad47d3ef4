// Search inside a book over a real books.db and its index file in a temporary directory: what
// the page would show is what is found (replacement rules applied, either script), chapter by
// chapter, with words of two characters as well as longer ones, and a missing index is made
// again from books.db.

#include "reading/book/book_search.h"

#include "reading/book/chapter_indexer.h"
#include "reading/book/chapter_words.h"
#include "store/book_search_index.h"
#include "store/book_store.h"
#include "support/run_until.h"
#include "support/temp_dir.h"
#include "text/codepage.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace veltrane::test {
namespace {

struct Chapter {
    const char* title;
    const char* body; // site HTML, UTF-8 here
};

// The chapters of the book every case searches. Chapter 1 ends with 风 and chapter 2 begins with
// 云: 风云 spans a chapter end and is in no chapter. Chapter 2 holds every trigram of 有期后会
// but not the words. Chapter 3 is written in traditional script.
const std::vector<Chapter> kChapters = {
    {"第一章 出山", "<p>少年张三背起行囊。</p><p>山下起了风</p>"},
    {"第二章 入城", "<p>云散之后，张三进了城。本站网址请记住</p><p>有期后至，期后会面</p>"},
    {"第三章 神秘洞府", "<p>洞中無人，只有一張石桌。</p>"},
    {"第四章 归途", "<p>他在石桌上看见一行字：后会有期。</p><p>末尾两字</p>"},
};

struct Found {
    std::vector<BookSearchHit> hits;
    std::optional<std::pair<int, int>> end; // searched, total
};

class BookSearchTest : public ::testing::Test {
protected:
    BookSearchTest() { StoreBook(static_cast<int>(kChapters.size())); }

    // books.db holds the catalogue of every chapter and the copies of the first `stored`.
    void StoreBook(int stored) {
        BookStore books;
        ASSERT_TRUE(books.Open(dir.File("books.db")));
        OfflineBook book;
        book.siteName = site;
        book.bookName = name;
        book.bookId = "100";
        book.bookSubId = "1";
        book.chapterListUrl = "http://127.0.0.1:1/book/index.html";
        book.chapterUrlPrefix = "http://127.0.0.1:1/book/";
        std::vector<Text> pages;
        for (std::size_t k = 0; k < kChapters.size(); ++k) {
            OfflineChapter c;
            c.index = static_cast<int>(k);
            c.title = Gb(kChapters[k].title);
            c.address = book.chapterUrlPrefix + "c" + NumberToText(c.index) + ".html";
            book.chapters.push_back(c);
            pages.push_back("c" + NumberToText(c.index) + ".html");
        }
        ASSERT_TRUE(books.SaveCatalogue(book, pages));
        for (int k = 0; k < stored; ++k)
            ASSERT_EQ(books.StoreChapter(site, name,
                                         book.chapters[static_cast<std::size_t>(k)].address,
                                         {Gb(kChapters[static_cast<std::size_t>(k)].title),
                                          Gb(kChapters[static_cast<std::size_t>(k)].body)},
                                         1700000000),
                      1);
    }

    Found Search(const std::string& words, std::vector<ReplacementRule> rules = {}) {
        Found found;
        BookSearch search;
        QObject::connect(&search, &BookSearch::Found, [&](const std::vector<BookSearchHit>& h) {
            found.hits.insert(found.hits.end(), h.begin(), h.end());
        });
        QObject::connect(&search, &BookSearch::Finished, [&](int searched, int total) {
            found.end = {searched, total};
        });
        search.Start({dir.File("books.db"),
                      IndexPath(),
                      {site, name},
                      std::move(rules),
                      words,
                      static_cast<int>(kChapters.size())});
        RunUntil([&] { return found.end.has_value(); });
        return found;
    }

    std::string IndexPath() const { return dir.File("book_search.db"); }

    static std::vector<int> ChaptersOf(const Found& found) {
        std::vector<int> chapters;
        for (const BookSearchHit& hit : found.hits)
            chapters.push_back(hit.chapter);
        std::sort(chapters.begin(), chapters.end());
        return chapters;
    }

    TempDir dir;
    const Text site = Gb("测试书库");
    const Text name = Gb("书甲");
};

struct SearchCase {
    const char* what;
    const char* words;
    std::vector<int> chapters; // that hold them, in order
    const char* match;         // the words as the first hit marks them; empty: a title hit
};

TEST_F(BookSearchTest, FindsWhatThePageShows) {
    const std::vector<SearchCase> cases = {
        {"a two-character word in two chapters", "张三", {0, 1}, "张三"},
        {"a longer word", "背起行囊", {0}, "背起行囊"},
        {"a word that ends a chapter", "起了风", {0}, "起了风"},
        {"two characters that end a chapter", "两字", {3}, "两字"},
        {"one character that ends a chapter", "风", {0}, "风"},
        {"a word across a chapter end is in neither", "风云", {}, ""},
        {"simplified finds traditional", "无人", {2}, "无人"},
        {"traditional finds it too", "一張石桌", {2}, "一张石桌"},
        {"a word in a title only", "洞府", {2}, ""},
        {"no match", "不存在的词", {}, ""},
        {"every trigram of the words, but apart", "有期后会", {}, ""},
        {"a quote in the words", "\"", {}, ""},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Found found = Search(c.words);
        EXPECT_EQ(ChaptersOf(found), c.chapters);
        ASSERT_TRUE(found.end.has_value());
        EXPECT_EQ(*found.end, std::make_pair(4, 4));
        if (c.chapters.empty() || found.hits.empty())
            continue;
        const BookSearchHit& first = found.hits.front();
        EXPECT_EQ(first.match, c.match);
        EXPECT_EQ(first.inTitle, std::string(c.match).empty());
    }
}

TEST_F(BookSearchTest, SnippetShowsTheTextAroundTheFirstOccurrence) {
    const Found found = Search("后会有期");
    ASSERT_EQ(found.hits.size(), 1u);
    EXPECT_EQ(found.hits[0].before, "他在石桌上看见一行字：");
    EXPECT_EQ(found.hits[0].match, "后会有期");
    EXPECT_EQ(found.hits[0].after, "。 末尾两字"); // a line break is a space in one line
}

// The rules change what the page shows, so they change what is found; the index made without
// them is made again with them, and again without when they go.
TEST_F(BookSearchTest, SearchesTheTextAfterTheReplacementRules) {
    ASSERT_EQ(ChaptersOf(Search("张三")), (std::vector<int>{0, 1}));
    ReplacementRule rename;
    rename.pattern = Gb("张三");
    rename.replacement = Gb("李四");
    ReplacementRule junk;
    junk.pattern = Gb("本站网址.*?记住");
    junk.regex = true;
    const std::vector<ReplacementRule> rules = {rename, junk};
    EXPECT_EQ(ChaptersOf(Search("李四", rules)), (std::vector<int>{0, 1}));
    EXPECT_EQ(ChaptersOf(Search("张三", rules)), std::vector<int>{});
    EXPECT_EQ(ChaptersOf(Search("网址", rules)), std::vector<int>{});
    // A rule for another book changes nothing here.
    ReplacementRule elsewhere = rename;
    elsewhere.scope = RuleScope::Book;
    elsewhere.siteName = site;
    elsewhere.bookName = Gb("书乙");
    EXPECT_EQ(ChaptersOf(Search("张三", {elsewhere})), (std::vector<int>{0, 1}));
    EXPECT_EQ(ChaptersOf(Search("网址", {elsewhere})), std::vector<int>{1});
}

TEST_F(BookSearchTest, AMissingOrDamagedIndexIsMadeAgain) {
    ASSERT_EQ(ChaptersOf(Search("石桌")), (std::vector<int>{2, 3}));
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(IndexPath() + suffix);
    EXPECT_EQ(ChaptersOf(Search("石桌")), (std::vector<int>{2, 3}));
    {
        std::ofstream damaged(IndexPath(), std::ios::binary | std::ios::trunc);
        damaged << "not an index at all, just bytes";
    }
    for (const char* suffix : {"-wal", "-shm"})
        std::filesystem::remove(IndexPath() + suffix);
    EXPECT_EQ(ChaptersOf(Search("石桌")), (std::vector<int>{2, 3}));
}

// A book not wholly downloaded says how much of it was searched; chapters indexed as they were
// stored (a download, a chapter shown) count with the copies.
TEST(BookSearchCoverageTest, SaysHowManyChaptersWereSearched) {
    TempDir dir;
    const Text site = Gb("测试书库");
    const Text name = Gb("书乙");
    {
        ChapterIndexer indexer(dir.File("book_search.db"));
        indexer.Add({site, name}, {7}, {Gb("第八章"), Gb("<p>只在索引里的章节，有张三。</p>")});
        indexer.WaitForDone();
    }
    Found found;
    BookSearch search;
    QObject::connect(&search, &BookSearch::Found, [&](const std::vector<BookSearchHit>& h) {
        found.hits.insert(found.hits.end(), h.begin(), h.end());
    });
    QObject::connect(&search, &BookSearch::Finished, [&](int searched, int total) {
        found.end = {searched, total};
    });
    search.Start({dir.File("books.db"), dir.File("book_search.db"), {site, name}, {}, "张三", 20});
    RunUntil([&] { return found.end.has_value(); });
    ASSERT_EQ(found.hits.size(), 1u);
    EXPECT_EQ(found.hits[0].chapter, 7);
    EXPECT_EQ(*found.end, std::make_pair(1, 20));
}

// A search started while another runs: only the new one's results and end arrive.
TEST_F(BookSearchTest, ANewSearchReplacesTheRunningOne) {
    Found found;
    BookSearch search;
    QObject::connect(&search, &BookSearch::Found, [&](const std::vector<BookSearchHit>& h) {
        found.hits.insert(found.hits.end(), h.begin(), h.end());
    });
    int ends = 0;
    QObject::connect(&search, &BookSearch::Finished, [&](int searched, int total) {
        ++ends;
        found.end = {searched, total};
    });
    search.Start({dir.File("books.db"), IndexPath(), {site, name}, {}, "张三", 4});
    search.Start({dir.File("books.db"), IndexPath(), {site, name}, {}, "洞府", 4});
    RunUntil([&] { return found.end.has_value(); });
    // Anything the first search had queued would arrive within this time.
    QElapsedTimer settling;
    settling.start();
    RunUntil([&] { return settling.elapsed() > 300; });
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(ChaptersOf(found), std::vector<int>{2});
}

} // namespace
} // namespace veltrane::test
