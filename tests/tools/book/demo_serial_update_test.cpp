// The demo sites' serial update walked through with veltrane-book: a shelved book is checked,
// the sites then post two chapters and a placeholder, the check tells both apart, and the update
// stores the two real chapters.

#include "demo_library.h"
#include "demo_site.h"
#include "reading/reading_fixture.h"
#include "reading/shelf/shelf_entry.h"
#include "store/book_store.h"
#include "store/database_files.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"
#include "tools/demo-site/demo_profile.h"

#include <gtest/gtest.h>

namespace veltrane::test {
namespace {

// Joins the words into a QStringList and runs the veltrane-book executable, waiting at most 120000
// ms; callers pass plain UTF-8 strings and get its exit code and outputs back.
ToolRun Tool(std::initializer_list<std::string> words) {
    QStringList args;
    for (const std::string& w : words)
        args << QString::fromStdString(w);
    return RunTool(VELTRANE_BOOK_TOOL, args, 120000);
}

TEST(DemoSerialUpdate, TwoNewChaptersAndAPlaceholderAreToldApartAndFetched) {
    LoopbackServer server([](const HttpRequest& r) { return demo::HandleDemoRequest(r); });
    std::string base = server.Url("/");
    // Url("/") ends in a slash; dropping that last character leaves the bare server address, which
    // the site database is written with.
    base.pop_back();
    TempDir dir;
    ASSERT_TRUE(WriteDemoSitesDatabase(dir.File("sk.mdb"), base));
    ASSERT_TRUE(EnsureReaderDatabase(dir.File("db1.mdb")));
    // The book's chapter count is read once here, so every later expectation is in terms of it:
    // before the update the newest heading is that of chapter chapters, and afterwards that of
    // chapter chapters + 3.
    const demo::DemoBook& book = *demo::FindDemoBook(2718);
    const int chapters = book.chapterCount;
    {
        RecordSetStore shelf;
        shelf.Connect(dir.File("db1.mdb"));
        // The same book is shelved once per site, in this order, so each check prints two lines in
        // the same order.
        for (const char* site : {"演示书库", "演示书屋"}) {
            shelf.OpenTable(Gb("书签列表"));
            shelf.AddRecord();
            // The shelf entry records chapters - 1; with the sites unchanged, the first check is
            // expected to find 0 new chapters.
            WriteShelfEntry(shelf, {Utf8ToGb18030(book.title), Utf8ToGb18030(book.author),
                                    NumberToText(book.id), "", NumberToText(book.SubId()),
                                    NumberToText(chapters - 1), Gb(site)});
            shelf.Update();
        }
    }
    const std::string d = dir.Path().string();
    const ToolRun before = Tool({"check-updates", "--data-dir", d});
    EXPECT_EQ(before.code, 0) << before.err;
    const std::string last = demo::ChapterHeading(book, chapters);
    EXPECT_EQ(before.out, "演示书库\t星海归途\t0 new\t0 placeholders\t" + last + "\n" +
                              "演示书屋\t星海归途\t0 new\t0 placeholders\t" + last + "\n");

    // After this call the sites show three more chapters: the check counts two as new and one as a
    // placeholder, and the newest heading is that of chapter chapters + 3.
    demo::PostSerialUpdate();
    const ToolRun after = Tool({"check-updates", "--data-dir", d});
    EXPECT_EQ(after.code, 0) << after.err;
    const std::string newest = demo::ChapterHeading(book, chapters + 3);
    EXPECT_EQ(after.out, "演示书库\t星海归途\t2 new\t1 placeholders\t" + newest + "\n" +
                             "演示书屋\t星海归途\t2 new\t1 placeholders\t" + newest + "\n");

    // Only the title is given, with no site, so the one update is expected to store the copies of
    // both shelved sites.
    const ToolRun update = Tool({"update", "--data-dir", d, "星海归途"});
    EXPECT_EQ(update.code, 0) << update.err;
    BookStore books;
    ASSERT_TRUE(books.Open(dir.File("books.db")));
    for (const char* site : {"演示书库", "演示书屋"}) {
        const std::optional<OfflineBook> copy = books.LoadBook(Gb(site), Utf8ToGb18030(book.title));
        ASSERT_TRUE(copy) << site;
        // The stored copy holds every listed chapter; for example, with 10 chapters before,
        // indices 10 and 11 are the two real new chapters and index 12 is the placeholder.
        ASSERT_EQ(copy->chapters.size(), static_cast<std::size_t>(chapters + 3)) << site;
        // Each real new chapter must be stored and must not contain the placeholder text.
        for (int k = chapters; k < chapters + 2; ++k)
            EXPECT_TRUE(copy->chapters[k].stored &&
                        copy->chapters[k].body.find(Gb("手打中")) == std::string::npos)
                << site << " " << k;
        // The placeholder chapter's body still holds the placeholder text, which is what the check
        // counted it by.
        EXPECT_NE(copy->chapters[chapters + 2].body.find(Gb("手打中")), std::string::npos);
    }
}

} // namespace
} // namespace veltrane::test
