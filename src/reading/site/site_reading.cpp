/*
 * Reads a book's catalogue and chapters page by page: each fetched page goes to CataloguePages or
 * ChapterPages, whose Add returns the next page's address, or empty text when there is none.
 * FetchCatalogue asks the profile source again before each request and checks `overtaken` after
 * each one. ReadCatalogue runs it with one fixed profile and a check that never fires, then
 * resolves the addresses.
 */
#include "reading/site/site_reading.h"

#include "web/http_fetch.h"

#include <utility>

namespace veltrane {
namespace {

// Each page is decoded with the charset the profile sets for pages that declare none.
Text FetchPage(const Text& url, const SiteProfile& profile) {
    return HttpFetchSitePage(url, UndeclaredPageCharset(profile));
}

} // namespace

std::optional<ChapterCatalogue> FetchCatalogue(const Text& firstUrl, const ProfileSource& profile,
                                               const Overtaken& overtaken) {
    const Text firstPage = FetchPage(firstUrl, profile());
    if (overtaken())
        return std::nullopt;
    CataloguePages pages(profile(), firstUrl);
    for (Text next = pages.Add(firstPage); !next.empty();) {
        const Text page = FetchPage(next, profile());
        if (overtaken())
            return std::nullopt;
        next = pages.Add(page);
    }
    // The pattern runs may dispatch events too.
    if (overtaken())
        return std::nullopt;
    return pages.Catalogue();
}

ChapterCatalogue ReadCatalogue(const SiteProfile& profile, const Text& bookId,
                               const Text& bookSubId) {
    const Text listUrl = ExpandUrlTemplate(profile.chapterListUrlTemplate, bookId, bookSubId);
    // The dereference holds: this `overtaken` always returns false, so FetchCatalogue never
    // returns nothing here.
    ChapterCatalogue catalogue = *FetchCatalogue(
        listUrl, [&] { return profile; }, [] { return false; });
    SetChapterAddresses(catalogue, listUrl,
                        ExpandUrlTemplate(profile.chapterUrlPrefixTemplate, bookId, bookSubId));
    return catalogue;
}

// Each page is let go once it is cut: a page may be as large as the body cap.
ChapterText ReadChapterFrom(const SiteProfile& profile, const Text& url, Text firstPage) {
    ChapterPages pages(profile, url);
    // No overtaken check here: the loop stops only when Add returns empty text.
    for (Text next = pages.Add(std::move(firstPage)); !next.empty();)
        next = pages.Add(FetchPage(next, profile));
    return std::move(pages).Chapter();
}

ChapterText ReadChapter(const SiteProfile& profile, const Text& url) {
    return ReadChapterFrom(profile, url, FetchPage(url, profile));
}

} // namespace veltrane
