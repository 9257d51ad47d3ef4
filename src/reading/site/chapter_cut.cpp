/*
 * Cuts a chapter's title and body out of a page between the profile's marker texts, runs the
 * cleaning patterns over each, and works out a chapter page's address from what the catalogue
 * gave. ChapterPages passes each page to its PageTrail to learn the next address and checks the
 * body markers. It then cuts, cleans and joins the page into the chapter: the first page added
 * gives the title, and later pages only lengthen the body.
 */
#include "reading/site/chapter_cut.h"

#include "reading/site/page_cleaning.h"
#include "web/url_resolve.h"

namespace veltrane {

Text ChapterPageUrl(const Text& chapterListUrl, const Text& chapterUrlPrefix,
                    const Text& pageAddress) {
    if (IsAbsoluteHttpUrl(pageAddress) || IsRootRelative(pageAddress)) {
        const Text resolved = ResolveUrl(chapterListUrl, pageAddress);
        if (!resolved.empty())
            return resolved;
    }
    return chapterUrlPrefix + pageAddress;
}

namespace {

ChapterText UncleanedCut(const Text& page, const SiteProfile& profile) {
    return {TextBetween(page, profile.titleOpening, profile.titleClosing),
            TextBetween(page, profile.bodyOpening, profile.bodyClosing)};
}

ChapterText Cleaned(ChapterText cut, const SiteProfile& profile) {
    return {CleanCut(std::move(cut.title), profile.titleCleaningPatterns),
            CleanCut(std::move(cut.body), profile.bodyCleaningPatterns)};
}

} // namespace

bool HasBodyMarkers(const Text& page, const SiteProfile& profile) {
    int from = 1;
    if (!profile.bodyOpening.empty()) {
        const int at = TextFind(page, profile.bodyOpening, 1);
        if (at == -1)
            return false;
        from = at + TextLength(profile.bodyOpening);
    }
    return profile.bodyClosing.empty() || TextFind(page, profile.bodyClosing, from) != -1;
}

ChapterText CutChapter(const Text& page, const SiteProfile& profile) {
    return Cleaned(UncleanedCut(page, profile), profile);
}

ChapterPages::ChapterPages(const SiteProfile& profile, const Text& firstUrl)
    : profile_(profile), firstUrl_(firstUrl),
      trail_(firstUrl, profile.chapterNextPagePattern, kMaxChapterPages) {}

Text ChapterPages::Add(const Text& page) {
    // PagesRead is read before Follow counts this page, so it is 0 only for the first page added.
    const bool first = trail_.PagesRead() == 0;
    // Once one page lacks the markers, the flag stays false for every later page of the chapter.
    bodyMarkersFound_ = bodyMarkersFound_ && HasBodyMarkers(page, profile_);
    Text next = trail_.Follow(page);
    Join(Cleaned(UncleanedCut(page, profile_), profile_), first);
    return next;
}

Text ChapterPages::Add(Text&& page) {
    const bool first = trail_.PagesRead() == 0;
    bodyMarkersFound_ = bodyMarkersFound_ && HasBodyMarkers(page, profile_);
    Text next = trail_.Follow(page);
    // The cut is taken before the page is released, and HasBodyMarkers and Follow have already
    // read it. Swapping with an empty Text frees the storage, which clear() alone need not do.
    ChapterText cut = UncleanedCut(page, profile_);
    Text().swap(page);
    Join(Cleaned(std::move(cut), profile_), first);
    return next;
}

void ChapterPages::Join(ChapterText cut, bool first) {
    // Only the first page sets the title, even when its cut title is empty.
    if (first)
        chapter_.title = std::move(cut.title);
    // The first page's body is taken as it is, not copied: it may run to megabytes.
    if (chapter_.body.empty())
        chapter_.body = std::move(cut.body);
    else
        chapter_.body += cut.body;
}

} // namespace veltrane
