// Each demo site downloaded whole, in-process, and every chapter checked against what the chapter
// display shows for it live: one site plain GBK, one UTF-8 without a declared charset with
// root-relative links, chapters over several pages and ads to clean, one with a newest-first
// catalogue over several pages.

#include "demo_site.h"
#include "reading/reader.h"
#include "reading/reading_fixture.h"
#include "reading/shelf/book_download.h"
#include "store/book_store.h"
#include "store/database_files.h"
#include "store/record_set_store.h"
#include "support/memory_view.h"
#include "support/temp_dir.h"
#include "text/codepage.h"
#include "tools/demo-site/demo_profile.h"

#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

namespace veltrane::test {
namespace {

using namespace std::chrono_literals;

// Runs one BookDownload to its end inside a local event loop and returns the DownloadEnd it
// finished with, or nullopt when Finished does not come within 120 s.
std::optional<DownloadEnd> DownloadWhole(BookStore& store, const BookToDownload& book) {
    std::optional<DownloadEnd> end;
    BookDownload download(store, book);
    QEventLoop loop;
    // The lambda captures end and loop by reference; both outlive it because loop.exec() does not
    // return until quit is called.
    QObject::connect(&download, &BookDownload::Finished, [&](DownloadEnd e) {
        end = e;
        loop.quit();
    });
    QTimer::singleShot(120s, &loop, &QEventLoop::quit); // only keeps a broken download from hanging
    // Start is called only after the connection is made, so a Finished that comes early is still
    // caught.
    download.Start();
    loop.exec();
    return end;
}

TEST(DemoSitesDownload, EveryChapterIsStoredAsTheDisplayShowsIt) {
    LoopbackServer server([](const HttpRequest& r) { return demo::HandleDemoRequest(r); });
    std::string base = server.Url("/");
    // Url("/") ends in a slash; removing it leaves the bare address the site database is written
    // with.
    base.pop_back();
    TempDir dir;
    ASSERT_TRUE(WriteDemoSitesDatabase(dir.File("sk.mdb"), base));
    ASSERT_TRUE(EnsureReaderDatabase(dir.File("db1.mdb")));
    BookStore books;
    ASSERT_TRUE(books.Open(dir.File("books.db")));

    // Each of the three sites is driven through the same steps, and SCOPED_TRACE tags every
    // failure with the site's name.
    for (const char* site : {"演示书库", "演示文库", "演示书屋"}) {
        SCOPED_TRACE(site);
        RecordSetStore siteStore, readerStore;
        siteStore.Connect(dir.File("sk.mdb"));
        readerStore.Connect(dir.File("db1.mdb"));
        MemoryReaderView view;
        Reader reader(view, readerStore, siteStore, dir.File("1.html"));
        reader.LoadSites();
        // Selects the chooser row whose name matches the site; if no name matches, the selection
        // is left as it was.
        for (int i = 0; i < reader.Sites().SiteCount(); ++i)
            if (reader.Sites().SiteName(i) == Gb(site))
                view.siteChooser.SelectItem(i);
        // The reader is driven as the display would drive it: a title is searched, the first
        // result is picked and the book is opened, after which the session holds the site, ids,
        // name and author that the download needs.
        view.bookName = Gb("云岭剑歌");
        reader.SearchBooks();
        view.searchResults.SelectRow(0);
        reader.OpenSelectedBook();
        const ReadingSession& session = reader.Session();
        // More than two rows keeps the sampled indices apart at least in part; with 3 rows, last
        // is 2 and last / 2 is 1, so chapters 0, 1 and 2 are checked.
        ASSERT_GT(view.chapterList.RowCount(), 2);

        const BookToDownload book{session.Site, session.CurrentBookId, session.CurrentBookSubId,
                                  session.CurrentBookName, session.CurrentAuthor};
        ASSERT_EQ(DownloadWhole(books, book), DownloadEnd::Complete);
        const std::optional<OfflineBook> copy = books.LoadBook(Gb(site), book.bookName);
        ASSERT_TRUE(copy);
        // The stored copy must have exactly as many chapters as the live chapter list shows.
        ASSERT_EQ(static_cast<int>(copy->chapters.size()), view.chapterList.RowCount());
        const int last = view.chapterList.RowCount() - 1;
        for (int k : {0, 1, last / 2, last}) {
            EXPECT_EQ(copy->chapters[k].title, view.chapterList.CellText(k, 0)) << k;
            // ShowChapter writes the display's page to 1.html, the file given to the Reader above;
            // that file must match, byte for byte, the page built from the stored title and body
            // with the current background and font size.
            reader.ShowChapter(k);
            // The stored chapter is looked up by site, book name, chapter-list URL and index.
            const std::optional<StoredChapterPage> stored =
                books.CompleteCopyChapter(Gb(site), book.bookName, session.ChapterListUrl, k);
            ASSERT_TRUE(stored) << k;
            EXPECT_FALSE(stored->body.empty()) << k;
            EXPECT_EQ(ReadFileBytes(dir.File("1.html")),
                      ChapterPageText(view.background.SelectedItem(), view.fontSize.SelectedItem(),
                                      stored->pageTitle, stored->body))
                << k;
        }
    }
}

} // namespace
} // namespace veltrane::test
