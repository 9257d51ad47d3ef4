// The second and third demo sites read through their profiles in profiles/, with the reader's own
// workflows over loopback: every book found, its catalogue in reading order, and chapters that
// come out clean (no ad, no watermark, no "read on" note, no page number in the title).

#include "demo_library.h"
#include "demo_pages.h"
#include "demo_site.h"
#include "paged_site.h"
#include "tools/demo-site/demo_profile.h"
#include "utf8_site.h"

#include "loopback/loopback_server.h"
#include "reading/reader.h"
#include "store/database_files.h"
#include "store/record_set_store.h"
#include "support/memory_view.h"
#include "support/temp_dir.h"
#include "text/codepage.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace veltrane::demo {
namespace {

class DemoSitesReading : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string base = "http://127.0.0.1:" + std::to_string(server_.Port());
        ASSERT_TRUE(test::WriteDemoSitesDatabase(dir_.File("sk.mdb"), base));
        ASSERT_TRUE(EnsureReaderDatabase(dir_.File("db1.mdb")));
        siteStore_.Connect(dir_.File("sk.mdb"));
        readerStore_.Connect(dir_.File("db1.mdb"));
        reader_.LoadSites();
        reader_.ChooseFontSize(2);
        reader_.ChooseBackground(0);
    }

    void OpenOn(std::string_view site, const DemoBook& book) {
        for (int i = 0; i < view_.siteChooser.ItemCount(); ++i)
            if (view_.siteChooser.ItemText(i) == Gb(std::string(site)))
                view_.siteChooser.SelectItem(i);
        view_.bookName = Gb(book.title);
        reader_.SearchBooks();
        ASSERT_EQ(view_.searchResults.RowCount(), 1);
        EXPECT_EQ(view_.searchResults.CellText(0, 0), Gb(book.title));
        EXPECT_EQ(view_.searchResults.CellText(0, 1), Gb(book.author));
        reader_.OpenSelectedBook();
        ASSERT_EQ(view_.chapterList.RowCount(), book.chapterCount);
        for (int row : {0, 1, book.chapterCount - 1})
            EXPECT_EQ(view_.chapterList.CellText(row, 0), Gb(ChapterHeading(book, row + 1)));
    }

    std::string ChapterFileUtf8() const {
        std::ifstream in(reader_.ChapterFile(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return Gb18030ToUtf8(bytes.str());
    }

    // The chapter on screen is chapter n of the book, whole and clean.
    void ExpectCleanChapter(const DemoBook& book, int n) {
        const std::string page = ChapterFileUtf8();
        EXPECT_EQ(
            page.rfind("<html><body bgcolor=\"\"><h3>" + ChapterHeading(book, n) + "<br />", 0), 0u)
            << page.substr(0, 200);
        // Every paragraph whole, in order, however many pages it came from.
        std::size_t at = 0;
        for (const std::string& paragraph : ChapterParagraphs(book, n)) {
            at = page.find("&nbsp;&nbsp;&nbsp;&nbsp;" + paragraph + "<br /><br />\n", at);
            ASSERT_NE(at, std::string::npos) << paragraph;
        }
        for (const char* dirt : {"wenku.demo", "请记住", "本章未完", "（1/", "<div", "下一页",
                                 "charset", "\xEF\xBF\xBD"})
            EXPECT_EQ(page.find(dirt), std::string::npos) << dirt;
        EXPECT_EQ(reader_.Session().CurrentChapterTitle, Gb(ChapterHeading(book, n)));
    }

    LoopbackServer server_{HandleDemoRequest};
    test::TempDir dir_;
    RecordSetStore siteStore_, readerStore_;
    MemoryReaderView view_;
    Reader reader_{view_, readerStore_, siteStore_, dir_.File("1.html")};
};

TEST_F(DemoSitesReading, TheUtf8SiteReadsCleanChaptersOverTwoOrThreePages) {
    const DemoBook& book = *FindDemoBook(2718);
    OpenOn(kUtf8SiteName, book);
    // The search went out as a GET with the name in UTF-8; chapter links are root-relative.
    EXPECT_EQ(server_.Requests()[0].method, "GET");
    EXPECT_EQ(server_.Requests()[0].target.rfind("/wenku/search?q=%E6%98%9F", 0), 0u);
    EXPECT_EQ(view_.pageList.CellText(0, 0), "/wenku/book/2/2718/1.html");
    ExpectCleanChapter(book, 1);
    EXPECT_EQ(Utf8SitePageCount(1), 3);
    reader_.NextChapter();
    ExpectCleanChapter(book, 2);
    EXPECT_EQ(Utf8SitePageCount(2), 2);
}

TEST_F(DemoSitesReading, ThePagedSiteListsEveryCataloguePageOldestFirst) {
    const DemoBook& book = *FindDemoBook(1024); // 360 chapters over nine catalogue pages
    OpenOn(kPagedSiteName, book);
    EXPECT_EQ(server_.Requests()[0].target, "/shuwu/search/%D4%C6%C1%EB%BD%A3%B8%E8/");
    EXPECT_EQ(view_.pageList.CellText(0, 0), "1.html");
    ExpectCleanChapter(book, 1);
    view_.chapterList.SelectRow(book.chapterCount - 1);
    reader_.OnChapterActivated();
    ExpectCleanChapter(book, book.chapterCount);
}

TEST_F(DemoSitesReading, ThePagedSiteTakesAnyKeywordAsOnePathSegment) {
    view_.siteChooser.SelectItem(2);
    for (const char* key : {"云/岭", "a?b", "#", "%"}) {
        view_.bookName = Gb(key);
        view_.messages.shown.clear();
        reader_.SearchBooks();
        EXPECT_EQ(view_.messages.shown.size(), 1u) << key; // nothing found, and no other page
    }
    for (const auto& request : server_.Requests())
        EXPECT_EQ(request.target.find('/', std::string("/shuwu/search/").size()),
                  request.target.size() - 1)
            << request.target;
}

} // namespace
} // namespace veltrane::demo
