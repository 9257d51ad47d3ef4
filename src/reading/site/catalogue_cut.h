#pragma once
// Reading a book's chapter catalogue out of its chapter-list page or pages. On each page the
// chapter pattern runs over the section between the profile's 目录开始文本 and 目录结束文本 (a
// "latest chapters" block ahead of the real list stays out); 目录下一页正则 leads to the next
// page of a catalogue split over several; 目录倒序 turns a newest-first list around, so that
// entry 0 is always the first chapter. The catalogue load of the reader, the profile checker and
// the whole-book download all read catalogues with this.
//
//     CataloguePages pages(profile, chapterListUrl);
//     for (Text url = chapterListUrl; !url.empty();)
//         url = pages.Add(Fetch(url));
//     const ChapterCatalogue catalogue = pages.Catalogue();

#include "reading/site/page_trail.h"
#include "reading/site/site_profile.h"
#include "text/text.h"

#include <string_view>
#include <vector>

namespace veltrane {

// The most chapter-list pages one catalogue is read from.
inline constexpr int kMaxCataloguePages = 500;

struct CatalogueEntry {
    Text page;  // group 1: the chapter page's address as the page gives it (see ChapterPageUrl)
    Text title; // group 2
    Text url;   // the address the chapter is fetched from, once SetChapterAddresses has run
    bool operator==(const CatalogueEntry&) const = default;
};

struct ChapterCatalogue {
    int matches = 0; // matches of the chapter pattern over every page read
    int groups = 0;  // capture groups of the chapter pattern (none for a stored copy)
    // One entry per match in reading order (reversed for a newest-first site); none when the
    // pattern has no capture group.
    std::vector<CatalogueEntry> entries;
    // The book's chapter-list address and chapter address prefix the entries' addresses were
    // resolved against.
    Text listUrl;
    Text chapterUrlPrefix;

    // The address chapter `index` is fetched from; outside the entries, the address of an empty
    // page address.
    [[nodiscard]] Text ChapterUrl(int index) const;
};

// Resolves every entry's page address against the book's addresses (ChapterPageUrl).
void SetChapterAddresses(ChapterCatalogue& catalogue, const Text& listUrl,
                         const Text& chapterUrlPrefix);

// The text of one chapter-list page that the chapter pattern runs over: from after the first
// 目录开始文本 up to the next 目录结束文本 after it. An empty start marker means the start of the
// page, an empty end marker its end; a marker that is not found leaves the whole page. The
// section is a view into `page`, which may run to megabytes.
[[nodiscard]] std::string_view CatalogueSection(const Text& page, const SiteProfile& profile);

// Whether each catalogue marker that is set is found in `page` (an unset one counts as found).
struct CatalogueMarkersFound {
    bool start = true;
    bool end = true;
};
[[nodiscard]] CatalogueMarkersFound FindCatalogueMarkers(const Text& page,
                                                         const SiteProfile& profile);

// The catalogue of one page alone, next-page links not followed.
[[nodiscard]] ChapterCatalogue CatalogueOfPage(const Text& page, const SiteProfile& profile);

class CataloguePages {
public:
    CataloguePages(const SiteProfile& profile, const Text& firstUrl);

    // Takes the page read from the address last returned (the first page first) and returns the
    // address of the next catalogue page, or "" when the catalogue is complete.
    [[nodiscard]] Text Add(const Text& page);

    // Every page's chapters in page order; reversed as a whole for a newest-first site.
    [[nodiscard]] ChapterCatalogue Catalogue() const;
    [[nodiscard]] const PageTrail& Trail() const { return trail_; }
    // True when the catalogue went on past kMaxCataloguePages: what was read is not all of it.
    [[nodiscard]] bool CutAtPageLimit() const { return trail_.End() == TrailEnd::PageLimit; }
    // True when the chapter pattern ran out of time or over a limit on a page: that page gave
    // nothing, and no page after it was read.
    [[nodiscard]] bool PatternStopped() const { return patternStopped_; }

private:
    SiteProfile profile_;
    PageTrail trail_;
    ChapterCatalogue read_; // in page order
    bool patternStopped_ = false;
};

} // namespace veltrane
