/*
 * Turns a fetched chapter page into its title and body, and gathers a chapter split over several
 * pages. ChapterPages is fed one page at a time: it cuts each page with the site profile, keeps
 * the title of the first page only, appends every page's body, and returns whatever its trail
 * gives as the next address from that page.
 */
#include "reading/chapter_cut.h"

#include "reading/page_cleaning.h"
#include "web/url_resolve.h"

namespace veltrane {

Text ChapterPageUrl(const Text& chapterListUrl, const Text& chapterUrlPrefix,
                    const Text& pageAddress) {
    // Absolute and root-relative addresses are resolved against the catalogue's address. A
    // relative address, or one that resolves to an empty text, is appended to the chapter prefix
    // as it stands.
    if (IsAbsoluteHttpUrl(pageAddress) || IsRootRelative(pageAddress)) {
        const Text resolved = ResolveUrl(chapterListUrl, pageAddress);
        if (!resolved.empty())
            return resolved;
    }
    return chapterUrlPrefix + pageAddress;
}

ChapterText CutChapter(const Text& page, const SiteProfile& profile) {
    return {CleanCut(TextBetween(page, profile.titleOpening, profile.titleClosing),
                     profile.titleCleaningPatterns),
            CleanCut(TextBetween(page, profile.bodyOpening, profile.bodyClosing),
                     profile.bodyCleaningPatterns)};
}

ChapterPages::ChapterPages(const SiteProfile& profile, const Text& firstUrl)
    : profile_(profile), firstUrl_(firstUrl),
      trail_(firstUrl, profile.chapterNextPagePattern, kMaxChapterPages) {}

Text ChapterPages::Add(const Text& page) {
    const ChapterText cut = CutChapter(page, profile_);
    // The title is taken only while the trail has read no page yet, which means from the first
    // page added. Later pages add only their body.
    if (trail_.PagesRead() == 0)
        chapter_.title = cut.title;
    chapter_.body += cut.body;
    return trail_.Follow(page);
}

} // namespace veltrane
