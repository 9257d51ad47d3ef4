// The demo site: its form decoding and numerals, its pages, and the reader doing its whole job
// against it over loopback with the profile kept in profiles/demo-site.json.

#include "chinese_numerals.h"
#include "demo_library.h"
#include "demo_pages.h"
#include "demo_site.h"
#include "tools/demo-site/demo_profile.h"

#include "loopback/loopback_server.h"
#include "reading/reader.h"
#include "store/database_files.h"
#include "store/record_set_store.h"
#include "support/memory_view.h"
#include "support/temp_dir.h"
#include "text/codepage.h"
#include "web/http_fetch.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace veltrane::demo {
namespace {

// Hex digits count in either case, '+' decodes to a space, and an empty value stays empty.
TEST(DemoSiteForm, DecodesPercentEncodedBytesAndPlus) {
    const struct {
        std::string encoded, decoded;
    } cases[] = {
        {"%BD%A3", "\xBD\xA3"}, // 剑 in GBK
        {"%bd%a3", "\xBD\xA3"}, {"a+b", "a b"},   {"%26%3D%2B%25", "&=+%"},
        {"100%", "100%"}, // a '%' without two hex digits stays
        {"%4", "%4"},           {"%zz1", "%zz1"}, {"", ""},
    };
    // Each failing check prints its encoded input.
    for (const auto& c : cases)
        EXPECT_EQ(DecodeFormValue(c.encoded), c.decoded) << c.encoded;
}

// Only whole field names match. The first of two "searchkey" fields wins, a field with no '='
// gives an empty value, and "mysearchkey" does not match "searchkey".
TEST(DemoSiteForm, FindsTheFirstFieldOfTheName) {
    EXPECT_EQ(FormField("searchclass=1&searchkey=%BD%A3", "searchkey"), "\xBD\xA3");
    EXPECT_EQ(FormField("searchkey=a&searchkey=b", "searchkey"), "a");
    EXPECT_EQ(FormField("searchclass=1", "searchkey"), "");
    EXPECT_EQ(FormField("searchkey&x=1", "searchkey"), "");
    EXPECT_EQ(FormField("mysearchkey=1", "searchkey"), "");
}

// The cases cover a zero inside a number (105 → 一百零五, 1010 → 一千零一十), tens written with 一 after
// hundreds (110 → 一百一十) but bare below twenty (11 → 十一), and 0 and 10000 falling back to decimal
// digits.
TEST(DemoSiteNumerals, WritesChapterNumbersTheChineseWay) {
    const struct {
        int n;
        std::string text;
    } cases[] = {{1, "一"},
                 {10, "十"},
                 {11, "十一"},
                 {20, "二十"},
                 {105, "一百零五"},
                 {110, "一百一十"},
                 {360, "三百六十"},
                 {1005, "一千零五"},
                 {1010, "一千零一十"},
                 {9999, "九千九百九十九"},
                 {0, "0"},
                 {10000, "10000"}};
    for (const auto& c : cases)
        EXPECT_EQ(ChineseNumber(c.n), c.text) << c.n;
}

// Calls the site's handler directly, with no socket, so the page tests need no running server.
HttpResponse Get(const std::string& target) {
    HttpRequest request;
    request.method = "GET";
    request.target = target;
    return HandleDemoRequest(request);
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    // The search restarts one byte after each match, so overlapping matches count too.
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Each book's list page must decode from GB18030 with no U+FFFD (bytes EF BF BD in UTF-8), hold
// one link per chapter and include a link to its last chapter. At least one book must have 300 or
// more chapters.
TEST(DemoSitePages, ListEveryChapterOfEveryBookInGbk) {
    int longest = 0;
    for (const DemoBook& book : DemoBooks()) {
        const HttpResponse list = Get(BookPath(book));
        ASSERT_EQ(list.status, 200) << book.id;
        // Checks only the first header, which must be the content type.
        EXPECT_EQ(list.headers.at(0).second, "text/html; charset=gbk");
        const std::string utf8 = Gb18030ToUtf8(list.body);
        EXPECT_EQ(utf8.find("\xEF\xBF\xBD"), std::string::npos) << "undecodable byte";
        EXPECT_EQ(Count(utf8, "<dd><a href=\""), book.chapterCount) << book.title;
        EXPECT_NE(utf8.find("<dd><a href=\"" + std::to_string(book.chapterCount) + ".html\">" +
                            ChapterHeading(book, book.chapterCount) + "</a></dd>"),
                  std::string::npos);
        longest = std::max(longest, book.chapterCount);
    }
    EXPECT_GE(longest, 300);
}

TEST(DemoSitePages, ChapterPagesAreStableAndCarryTheirMarkers) {
    const DemoBook& book = *FindDemoBook(1024);
    const HttpResponse first = Get("/book/1/1024/7.html");
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(Get("/book/1/1024/7.html").body, first.body); // same text in every run
    // A neighbouring chapter must give a different body.
    EXPECT_NE(Get("/book/1/1024/8.html").body, first.body);
    const std::string utf8 = Gb18030ToUtf8(first.body);
    EXPECT_NE(utf8.find("charset=gbk"), std::string::npos);
    EXPECT_EQ(Count(utf8, "<h1>"), 1);
    EXPECT_NE(utf8.find("<h1>" + ChapterHeading(book, 7) + "</h1>"), std::string::npos);
    EXPECT_NE(utf8.find("<div id=\"content\">"), std::string::npos);
    // The chapter's first paragraph must appear in the page as well as its heading.
    EXPECT_NE(utf8.find(ChapterParagraphs(book, 7).front()), std::string::npos);
}

// Each malformed or out-of-range path gets a 404 with a non-empty body. This covers chapter 0, a
// chapter past the book's end, a wrong extension, a trailing segment, a negative number and an id
// too long for any integer. The root and the search page still answer 200.
TEST(DemoSitePages, AnswerUnknownAddressesWithNotFound) {
    for (const char* target :
         {"/nothing", "/book/1/1024/0.html", "/book/1/1024/361.html", "/book/0/1024/",
          "/book/1/99999/", "/book/1/1024/x.html", "/book/1/1024/1.htm", "/book/1/1024",
          "/book/1/1024/1.html/more", "/book/1/99999999999999999999/", "/book/-1/1024/"}) {
        const HttpResponse response = Get(target);
        EXPECT_EQ(response.status, 404) << target;
        EXPECT_FALSE(response.body.empty()) << target;
    }
    EXPECT_EQ(Get("/").status, 200);
    EXPECT_EQ(Get("/search.php").status, 200);
}

// With no base address the profile is read unchanged, so it must still name the site's default
// port.
TEST(DemoSiteProfile, PointsAtTheSiteDefaultPort) {
    const std::string json = test::DemoProfileJson();
    ASSERT_FALSE(json.empty());
    // The leading quote and trailing slash make each match the start of a JSON string value.
    const std::string base = "\"http://127.0.0.1:" + std::to_string(kDefaultPort) + "/";
    EXPECT_EQ(Count(json, base), 3); // the search page and both address templates
    EXPECT_NE(json.find(std::string(kSiteName)), std::string::npos);
}

// The reader's own workflows, on in-memory controls, against the site served on loopback.
class DemoSiteReading : public ::testing::Test {
protected:
    // The site database points at the loopback server's actual port. Both databases must exist
    // before the stores connect and before the reader loads its sites.
    void SetUp() override {
        const std::string base = "http://127.0.0.1:" + std::to_string(server_.Port());
        ASSERT_TRUE(test::WriteDemoSiteDatabase(dir_.File("sk.mdb"), base));
        ASSERT_TRUE(EnsureReaderDatabase(dir_.File("db1.mdb")));
        siteStore_.Connect(dir_.File("sk.mdb"));
        readerStore_.Connect(dir_.File("db1.mdb"));
        reader_.LoadSites();
        reader_.ChooseFontSize(2);
        reader_.ChooseBackground(0);
    }

    void Search(const std::string& utf8Name) {
        // The view holds the book name as GBK bytes, which Gb produces from the UTF-8 text.
        view_.bookName = Gb(utf8Name);
        reader_.SearchBooks();
    }

    // Reads the chapter page the reader wrote and converts it from GB18030 to UTF-8, so it can be
    // compared with the library's UTF-8 texts.
    std::string ChapterFileUtf8() const {
        std::ifstream in(reader_.ChapterFile(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return Gb18030ToUtf8(bytes.str());
    }

    // Members are built in declaration order: the server listens and the temporary directory
    // exists before the reader takes its chapter file path from dir_.
    LoopbackServer server_{HandleDemoRequest};
    test::TempDir dir_;
    RecordSetStore siteStore_, readerStore_;
    MemoryReaderView view_;
    // The reader is declared last because it is given the view and both stores.
    Reader reader_{view_, readerStore_, siteStore_, dir_.File("1.html")};
};

// For each key, the results table and both of the reader's id lists must hold one entry per
// expected book, in the listed order. Column 0 holds the title and column 1 the author.
TEST_F(DemoSiteReading, SearchFindsBooksByTitleOrAuthorWithTheirIds) {
    const struct {
        std::string key;
        std::vector<int> ids;
    } cases[] = {
        {"剑", {1024, 520}},       // two titles
        {"南山客", {1024, 15873}}, // one author, two books
        {"星海归途", {2718}},      {"长河月明", {7}}, {"青石巷旧事", {3}},
    };
    for (const auto& c : cases) {
        Search(c.key);
        SCOPED_TRACE(c.key);
        ASSERT_EQ(view_.searchResults.RowCount(), static_cast<int>(c.ids.size()));
        ASSERT_EQ(reader_.Found().bookIds.size(), c.ids.size());
        ASSERT_EQ(reader_.Found().bookSubIds.size(), c.ids.size());
        for (size_t i = 0; i < c.ids.size(); ++i) {
            const DemoBook& book = *FindDemoBook(c.ids[i]);
            const int row = static_cast<int>(i);
            EXPECT_EQ(view_.searchResults.CellText(row, 0), Gb(book.title));
            EXPECT_EQ(view_.searchResults.CellText(row, 1), Gb(book.author));
            EXPECT_EQ(reader_.Found().bookIds[i], std::to_string(book.id));
            EXPECT_EQ(reader_.Found().bookSubIds[i], std::to_string(book.SubId()));
        }
        EXPECT_TRUE(view_.searchResultsVisible);
        EXPECT_TRUE(view_.messages.shown.empty());
    }
    // Every search went out as the POST form, the name percent-encoded in GBK.
    const auto requests = server_.Requests();
    // Exactly one request per search, in case order, so requests[i] belongs to cases[i].
    ASSERT_EQ(requests.size(), std::size(cases));
    for (size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].method, "POST");
        EXPECT_EQ(requests[i].target, "/search.php");
        EXPECT_EQ(FormField(requests[i].body, "searchclass"), "1");
        EXPECT_EQ(FormField(requests[i].body, "searchkey"), Gb(cases[i].key));
    }
}

TEST_F(DemoSiteReading, SearchForAnUnknownNameReportsNothingFound) {
    // "a&b=c" checks that '&' and '=' in the name do not split the form, and " " covers a blank
    // name. Each must give exactly one not-found message and an empty table.
    for (const std::string name : {"不存在的书", "a&b=c", " "}) {
        // Clearing first makes the message count apply to this name alone.
        view_.messages.shown.clear();
        Search(name);
        ASSERT_EQ(view_.messages.shown.size(), 1u) << name;
        EXPECT_EQ(view_.messages.shown[0].text,
                  Gb("请检查输入的书名是否正确或该网站不存在此图书！"));
        EXPECT_EQ(view_.searchResults.RowCount(), 0);
    }
}

TEST_F(DemoSiteReading, OpensTheLongBookAndReadsOnChapterByChapter) {
    const DemoBook& book = *FindDemoBook(1024);
    Search(book.title);
    ASSERT_EQ(reader_.Found().bookIds.size(), 1u);
    reader_.OpenSelectedBook();

    ASSERT_EQ(view_.chapterList.RowCount(), book.chapterCount);
    EXPECT_EQ(view_.pageList.RowCount(), book.chapterCount);
    // Rows count from 0 and chapters from 1, so row r shows heading r+1 and page r+1.html. Rows 0,
    // 1, 99 and the last are spot-checked.
    for (int row : {0, 1, 99, book.chapterCount - 1}) {
        EXPECT_EQ(view_.chapterList.CellText(row, 0), Gb(ChapterHeading(book, row + 1)));
        EXPECT_EQ(view_.pageList.CellText(row, 0), std::to_string(row + 1) + ".html");
    }
    EXPECT_EQ(reader_.Session().CurrentBookName, Gb(book.title));
    EXPECT_EQ(reader_.Session().CurrentAuthor, Gb(book.author));

    // The page shown holds the chapter's heading and prose, and none of the site's page around it.
    std::string page = ChapterFileUtf8();
    // rfind with position 0 checks that the page starts with the wrapper and the first heading.
    EXPECT_EQ(page.rfind("<html><body bgcolor=\"\"><h3>" + ChapterHeading(book, 1) + "<br />", 0),
              0u)
        << page.substr(0, 200);
    EXPECT_NE(page.find(ChapterParagraphs(book, 1).back()), std::string::npos);
    // The site's navigation text, its markup and its charset declaration must all be stripped from
    // the page.
    for (const char* outside : {"上一章", "<div", "<title>", "charset"})
        EXPECT_EQ(page.find(outside), std::string::npos) << outside;
    EXPECT_EQ(reader_.Session().CurrentChapterTitle, Gb(ChapterHeading(book, 1)));

    reader_.NextChapter();
    // The chapter index counts from 0: after one NextChapter from chapter 1 it is 1, the same as
    // the selected row.
    EXPECT_EQ(reader_.Session().CurrentChapterIndex, 1);
    EXPECT_EQ(view_.chapterList.SelectedRow(), 1);
    page = ChapterFileUtf8();
    EXPECT_NE(page.find("<h3>" + ChapterHeading(book, 2)), std::string::npos);
    EXPECT_NE(page.find(ChapterParagraphs(book, 2).front()), std::string::npos);

    // The last chapter is there too, and nothing lies beyond it.
    view_.chapterList.SelectRow(book.chapterCount - 1);
    // Activating the selected last row loads that chapter.
    reader_.OnChapterActivated();
    EXPECT_NE(ChapterFileUtf8().find(ChapterHeading(book, book.chapterCount)), std::string::npos);
    // Past the last chapter, NextChapter shows exactly one message and loads nothing new.
    reader_.NextChapter();
    ASSERT_EQ(view_.messages.shown.size(), 1u);
    EXPECT_EQ(view_.messages.shown[0].text, Gb("这已经是最后一章了!"));
}

} // namespace
} // namespace veltrane::demo
