// Opening a book of 20,000 chapters served on loopback: from OpenSelectedBook until both the
// chapter list and the page list are filled, before the first chapter is fetched. That covers
// the profile lookups, the GET of the chapter-list page through the fetcher's read loop (with
// its event pumping), the chapter pattern and 40,000 list rows. The reference, timed in the same
// run, fetches the same page with the curl command line and matches it with pcre2grep -o.

#include "bench_support.h"
#include "library/database_files.h"
#include "library/record_set_store.h"
#include "loopback/loopback_server.h"
#include "reading/memory_view.h"
#include "reading/reader.h"
#include "reading/site_profile.h"
#include "web/codepage.h"
#include "web/pending_events.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace veltrane::bench {
namespace {

constexpr int kChapters = 20'000;
constexpr int kRepetitions = 11;
const char* const kCataloguePath = "/book/31415/index.html";

HttpResponse Page(std::string body) {
    HttpResponse response;
    response.headers = {{"Content-Type", "text/html"}};
    response.body = std::move(body);
    return response;
}

// One site profile for the loopback site, stored in a fresh sk.mdb.
void StoreProfile(const std::string& file, const std::string& base) {
    (void)EnsureSiteDatabase(file);
    RecordSetStore store;
    store.Connect(file);
    store.Open(Gb("书库信息"), 2);
    store.AddRecord();
    SiteProfile profile;
    profile.siteName = Gb("基准书库");
    profile.searchUrl = base + "/search";
    profile.authorPattern = "<td class=\"author\">(.*?)</td>";
    profile.bookIdPattern = "<td class=\"id\">(\\d+)</td>";
    profile.bookSubIdPattern = "<td class=\"sub\">(\\d+)</td>";
    profile.bookNamePattern = "<td class=\"name\">(.*?)</td>";
    profile.chapterListUrlTemplate = base + Gb("/book/文章序号/index.html");
    profile.chapterUrlPrefixTemplate = base;
    profile.chapterPattern = kCataloguePattern;
    profile.titleOpening = "<h1>";
    profile.titleClosing = "</h1>";
    profile.bodyOpening = "<div id=\"content\">";
    profile.bodyClosing = "</div>";
    for (std::size_t i = 0; i < kSiteProfileFieldCount; ++i)
        store.WriteText(static_cast<int>(i), profile.*kSiteProfileFields[i].member);
    store.Update();
}

} // namespace
} // namespace veltrane::bench

int main(int argc, char** argv) {
    using namespace veltrane;
    using namespace veltrane::bench;
    QCoreApplication app(argc, argv);

    const std::string catalogue = CataloguePage(kChapters);
    LoopbackServer server([&](const HttpRequest& request) {
        if (request.target == kCataloguePath)
            return Page(catalogue);
        if (request.target == "/search")
            return Page(
                "<td class=\"name\">book</td><td class=\"author\">a</td><td class=\"id\">31415</td>"
                "<td class=\"sub\">31</td>");
        return Page("<h1>t</h1><div id=\"content\">b</div>");
    });
    std::string base = server.Url("/");
    base.pop_back();

    const auto dir =
        std::filesystem::temp_directory_path() / ("veltrane-open-book-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    StoreProfile((dir / "sk.mdb").string(), base);
    (void)EnsureReaderDatabase((dir / "db1.mdb").string());
    RecordSetStore readerStore, siteStore;
    readerStore.Connect((dir / "db1.mdb").string());
    siteStore.Connect((dir / "sk.mdb").string());

    MemoryReaderView view;
    view.siteChooser.AppendItem(Gb("基准书库"));
    view.siteChooser.SelectItem(0);
    Reader reader(view, readerStore, siteStore, (dir / "1.html").string());
    view.bookName = "book";
    reader.SearchBooks();

    // The lists are complete at the first dispatch after the catalogue was filled, before the
    // chapter display fetches anything.
    using Clock = std::chrono::steady_clock;
    Clock::time_point filled;
    bool seen = false;
    SetPendingEventsHook([&] {
        if (!seen && view.chapterList.RowCount() == kChapters &&
            view.pageList.RowCount() == kChapters) {
            filled = Clock::now();
            seen = true;
        }
    });
    std::vector<double> times;
    for (int i = 0; i < kRepetitions; ++i) {
        // The previous book's rows go first, so that only this open's rows count as filled.
        view.chapterList.DeleteAllRows();
        view.pageList.DeleteAllRows();
        seen = false;
        view.searchResults.SelectRow(0);
        const auto start = Clock::now();
        reader.OpenSelectedBook();
        if (!seen) {
            std::fprintf(stderr, "the lists were not filled: %d chapters\n",
                         view.chapterList.RowCount());
            return 1;
        }
        times.push_back(std::chrono::duration<double>(filled - start).count());
    }
    SetPendingEventsHook({});
    std::sort(times.begin(), times.end());
    const double ours = times[times.size() / 2];

    const std::string reference =
        "curl -s '" + server.Url(kCataloguePath) + "' | pcre2grep -o '" + kCataloguePattern + "'";
    const double theirs = MedianCommandSeconds(reference, kRepetitions);
    std::filesystem::remove_all(dir);
    std::printf("%d chapters, both lists filled\n", kChapters);
    PrintRatio("open-book", ours, theirs);
    return 0;
}
