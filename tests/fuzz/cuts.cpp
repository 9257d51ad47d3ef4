// The catalogue and chapter cuts over a site that answers every address with one of a few pages,
// under a profile made of the input: every section is a piece of its page between its markers,
// every trail ends within its page limit, and a chapter read page by page is the pages cut one by
// one and joined.
#include "fuzz_input.h"
#include "reading/site/catalogue_cut.h"
#include "reading/site/chapter_cut.h"
#include "text/codepage.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace veltrane {
namespace {

constexpr char kListUrl[] = "http://site.example/book/7/";
constexpr size_t kPages = 4;
using Pages = std::array<Text, kPages>;

bool IsBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

bool RoundTrips(const Text& t) {
    return Utf8ToGb18030(Gb18030ToUtf8(t)) == t;
}

// The site: the n-th fetch, whatever its address, gets page n modulo the pages there are.
const Text& Served(const Pages& pages, int fetch) {
    return pages[static_cast<size_t>(fetch) % kPages];
}

void CheckSection(const Text& page, const SiteProfile& profile) {
    const std::string_view section = CatalogueSection(page, profile);
    FUZZ_CHECK(section.data() >= page.data() &&
               section.data() + section.size() <= page.data() + page.size());
    const CatalogueMarkersFound found = FindCatalogueMarkers(page, profile);
    if (!found.start || !found.end) {
        FUZZ_CHECK(section.data() == page.data() && section.size() == page.size());
        return;
    }
    const size_t offset = static_cast<size_t>(section.data() - page.data());
    FUZZ_CHECK(std::string_view(page).substr(0, offset).ends_with(profile.catalogueStart));
    FUZZ_CHECK(
        std::string_view(page).substr(offset + section.size()).starts_with(profile.catalogueEnd));
}

void CheckCatalogue(const Pages& pages, const SiteProfile& profile) {
    for (const Text& page : pages)
        CheckSection(page, profile);

    CataloguePages catalogue(profile, kListUrl);
    int fetched = 0;
    for (Text url = kListUrl; !url.empty(); ++fetched) {
        FUZZ_CHECK(fetched < kMaxCataloguePages);
        url = catalogue.Add(Served(pages, fetched));
    }
    const PageTrail& trail = catalogue.Trail();
    FUZZ_CHECK(trail.PagesRead() == fetched && trail.End() != TrailEnd::Running);
    if (trail.End() == TrailEnd::PageLimit)
        FUZZ_CHECK(fetched == kMaxCataloguePages);
    if (trail.End() != TrailEnd::NoNextPage)
        FUZZ_CHECK(!trail.NotFollowed().empty());
    const ChapterCatalogue read = catalogue.Catalogue();
    FUZZ_CHECK(read.matches >= 0 && read.groups >= 0);
    FUZZ_CHECK(read.entries.size() == (read.groups >= 1 ? static_cast<size_t>(read.matches) : 0));

    // A newest-first list is the same list turned around.
    SiteProfile turned = profile;
    turned.catalogueReversed = Text(ListsNewestFirst(profile) ? 0 : 1, '1');
    ChapterCatalogue once = CatalogueOfPage(pages[0], profile);
    const ChapterCatalogue other = CatalogueOfPage(pages[0], turned);
    std::reverse(once.entries.begin(), once.entries.end());
    FUZZ_CHECK(once.matches == other.matches && once.entries == other.entries);
}

void CheckCut(const Text& page, const SiteProfile& profile) {
    const ChapterText cut = CutChapter(page, profile);
    const Text title = TextBetween(page, profile.titleOpening, profile.titleClosing);
    const Text body = TextBetween(page, profile.bodyOpening, profile.bodyClosing);
    // Cleaning only takes out, and never the whole of a cut that held more than blanks.
    if (RoundTrips(title))
        FUZZ_CHECK(cut.title.size() <= title.size());
    if (RoundTrips(body))
        FUZZ_CHECK(cut.body.size() <= body.size());
    FUZZ_CHECK(IsBlank(title) || !IsBlank(cut.title));
    FUZZ_CHECK(IsBlank(body) || !IsBlank(cut.body));
}

void CheckChapter(const Pages& pages, const SiteProfile& profile, const Text& pageAddress) {
    for (const Text& page : pages)
        CheckCut(page, profile);

    ChapterPages chapter(profile, ChapterPageUrl(kListUrl, kListUrl, pageAddress));
    int fetched = 0;
    Text joined;
    for (Text url = chapter.FirstUrl(); !url.empty(); ++fetched) {
        FUZZ_CHECK(fetched < kMaxChapterPages);
        joined += CutChapter(Served(pages, fetched), profile).body;
        url = chapter.Add(Text(Served(pages, fetched)));
    }
    FUZZ_CHECK(chapter.Trail().PagesRead() == fetched &&
               chapter.Trail().End() != TrailEnd::Running);
    if (chapter.Trail().End() == TrailEnd::PageLimit)
        FUZZ_CHECK(fetched == kMaxChapterPages);
    FUZZ_CHECK(chapter.Chapter().title == CutChapter(pages[0], profile).title);
    FUZZ_CHECK(chapter.Chapter().body == joined);
}

} // namespace
} // namespace veltrane

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace veltrane;
    const auto parts = fuzz::Parts(data, size, 12 + kPages);
    SiteProfile profile;
    profile.catalogueStart = parts[0];
    profile.catalogueEnd = parts[1];
    profile.chapterPattern = parts[2];
    profile.catalogueNextPagePattern = parts[3];
    profile.catalogueReversed = parts[4];
    profile.titleOpening = parts[5];
    profile.titleClosing = parts[6];
    profile.bodyOpening = parts[7];
    profile.bodyClosing = parts[8];
    profile.chapterNextPagePattern = parts[9];
    profile.bodyCleaningPatterns = parts[10];
    profile.titleCleaningPatterns = parts[11];
    Pages pages;
    std::copy(parts.begin() + 12, parts.end(), pages.begin());

    CheckCatalogue(pages, profile);
    const ChapterCatalogue first = CatalogueOfPage(pages[0], profile);
    CheckChapter(pages, profile, first.entries.empty() ? Text("1.html") : first.entries[0].page);
    return 0;
}
