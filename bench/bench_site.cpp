/*
 * Serves a book site for the benchmarks from a loopback server in this process, and writes that
 * site into a reader's data directory. The first constructor builds the chapter list and one
 * chapter body once and starts the server. Each request then goes through Answer, which adds the
 * stall, and Content, which picks the page by its target. The second constructor only records a
 * base address, so the URL and data-directory helpers also work for a site served by another
 * process.
 */
#include "bench_site.h"

#include "bench_support.h"
#include "reading/shelf/shelf_store.h"
#include "reading/site/site_profile.h"
#include "store/database_files.h"
#include "store/record_set_store.h"
#include "text/codepage.h"

#include <cstdlib>
#include <vector>

namespace veltrane::bench {
namespace {

constexpr char kCataloguePath[] = "/book/31415/index.html";
// The page number of chapter 0. CataloguePage links chapter i (from 1) to 1,000,000 + i, so
// ChapterUrl(k) and the catalogue agree.
constexpr int kFirstPageNumber = 1'000'001;

HttpResponse Page(std::string body) {
    HttpResponse response;
    response.headers = {{"Content-Type", "text/html"}};
    response.body = std::move(body);
    return response;
}

std::string ProseOf(std::size_t bytes) {
    const std::string paragraph =
        Gb("　　夜色渐深，山道上只余风声。少年收起长剑，望着远处城头的灯火，心中默念着师父临别"
           "时的嘱托。<br />\r\n");
    std::string prose;
    // Only whole paragraphs are added, so the body never exceeds `bytes`. A 100-byte paragraph and
    // 450 bytes give four copies; fewer bytes than one paragraph give an empty body.
    while (prose.size() + paragraph.size() <= bytes)
        prose += paragraph;
    return prose;
}

SiteProfile Profile(const std::string& base) {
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
    return profile;
}

} // namespace

// The 200 bytes held back leave room for the markup around the body, and the check keeps the
// unsigned subtraction from wrapping. server_ is declared after catalogue_ and chapterBody_, so
// both are built before its handler exists.
BenchSite::BenchSite(int chapters, std::size_t chapterBytes, std::chrono::milliseconds answerDelay)
    : chapters_(chapters), answerDelay_(answerDelay), catalogue_(CataloguePage(chapters)),
      chapterBody_(ProseOf(chapterBytes > 200 ? chapterBytes - 200 : 0)),
      server_(std::in_place, [this](const HttpRequest& request) { return Answer(request); }) {
    base_ = server_->Url("/");
    // Url("/") ends in a slash. Dropping it lets every path be appended as base_ + "/...".
    base_.pop_back();
}

BenchSite::BenchSite(int chapters, std::string base)
    : chapters_(chapters), base_(std::move(base)) {}

std::string BenchSite::CatalogueUrl() const {
    return base_ + kCataloguePath;
}

std::string BenchSite::ChapterUrl(int k) const {
    return base_ + "/book/31415/" + std::to_string(kFirstPageNumber + k) + ".html";
}

HttpResponse BenchSite::Answer(const HttpRequest& request) const {
    HttpResponse response = Content(request);
    response.stallBeforeHeaders = answerDelay_;
    return response;
}

HttpResponse BenchSite::Content(const HttpRequest& request) const {
    if (request.target == kCataloguePath)
        return Page(catalogue_);
    if (request.target == "/search")
        return Page(std::string("<td class=\"name\">") + kBookName +
                    "</td><td class=\"author\">a</td><td class=\"id\">31415</td>"
                    "<td class=\"sub\">31</td>");
    // Every other target is taken as a chapter, and the text after the last slash becomes its
    // title, such as "1000001.html" for ChapterUrl(0). A target without a slash gives npos + 1,
    // which is 0, and so the whole target.
    const std::string number = request.target.substr(request.target.rfind('/') + 1);
    return Page("<html><head><title>" + number + "</title></head><body><h1>" + Gb("第") + number +
                Gb("章") + "</h1><div id=\"content\">" + chapterBody_ + "</div></body></html>");
}

void BenchSite::PrepareDataDirectory(const std::string& dir) const {
    const std::string file = dir + "/sk.mdb";
    (void)EnsureSiteDatabase(file);
    (void)EnsureReaderDatabase(dir + "/db1.mdb");
    RecordSetStore store;
    store.Connect(file);
    store.OpenTable(Gb("书库信息"));
    store.AddRecord();
    const SiteProfile profile = Profile(Base());
    // Column i of the record takes the profile member named by kSiteProfileFields[i], so the
    // columns follow that table's order.
    for (std::size_t i = 0; i < kSiteProfileFieldCount; ++i)
        store.WriteText(static_cast<int>(i), profile.*kSiteProfileFields[i].member);
    store.Update();
}

bool BenchSite::ShelveBook(const std::string& dir) const {
    RecordSetStore store;
    store.Connect(dir + "/db1.mdb");
    ShelfStore shelf(store);
    // A negative count is taken as a shelf that could not be read.
    if (shelf.CountOf(kBookName, Profile(Base()).siteName) < 0)
        return false;
    shelf.Add({kBookName, "a", "31415", Gb("第") + "1000001" + Gb("章"), "31", "0",
               Profile(Base()).siteName});
    // Succeeds only when the shelf then holds exactly one entry.
    return shelf.Entries().size() == 1;
}

int BenchSite::BookmarkedChapter(const std::string& dir) {
    RecordSetStore store;
    store.Connect(dir + "/db1.mdb");
    const std::vector<ShelfEntry> entries = ShelfStore(store).Entries();
    if (entries.size() != 1)
        return -1;
    // atoi gives 0 for text that is not a number.
    return std::atoi(entries[0].chapterIndex.c_str());
}

} // namespace veltrane::bench
