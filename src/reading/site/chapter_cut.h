#pragma once
// Cutting a chapter out of its page or pages: the title and the body lie between the marker
// texts of the site profile, and the profile's cleaning patterns remove ads and notes from them.
// A chapter may run over several pages, linked by the profile's 正文下一页正则. Chapter display
// uses this, and so do the profile checker and the whole-book download, so all of them agree
// byte for byte on what a profile gives for a chapter.
//
// Reading one chapter, page by page, with whatever fetches the pages:
//
//     ChapterPages pages(profile, ChapterPageUrl(listUrl, prefix, pageAddress));
//     for (Text url = pages.FirstUrl(); !url.empty();)
//         url = pages.Add(Fetch(url));
//     const ChapterText& chapter = pages.Chapter();

#include "reading/site/page_trail.h"
#include "reading/site/site_profile.h"
#include "text/text.h"

namespace veltrane {

struct ChapterText {
    Text title;
    Text body;

    bool operator==(const ChapterText&) const = default;
};

// The most pages one chapter is read from.
inline constexpr int kMaxChapterPages = 50;

// The address of a chapter page as the catalogue gave it (`pageAddress`, group 1 of the chapter
// pattern): an absolute (http://, https://) or root-relative ("/...") address is resolved against
// the chapter-list page, as a browser would; any other is appended to the chapter address prefix.
[[nodiscard]] Text ChapterPageUrl(const Text& chapterListUrl, const Text& chapterUrlPrefix,
                                  const Text& pageAddress);

// One page: title between 小说标题前过滤文本 and 小说标题后过滤文本, body between
// 小说内容前过滤文本 and 小说内容后过滤文本, each exactly as TextBetween gives it (a missing marker
// gives what TextBetween gives for it; two empty markers give the empty text), then cleaned by
// 标题净化正则 and 正文净化正则 (page_cleaning.h).
[[nodiscard]] ChapterText CutChapter(const Text& page, const SiteProfile& profile);

// The pages of one chapter, cut and joined: the title is the first page's, the bodies of all
// pages are joined in order. Without a 正文下一页正则 the chapter is its first page alone.
class ChapterPages {
public:
    ChapterPages(const SiteProfile& profile, const Text& firstUrl);

    // The address of the chapter: the first page's.
    [[nodiscard]] const Text& FirstUrl() const { return firstUrl_; }
    // Cuts and cleans the page read from the address last returned (the first page first) and
    // returns the address of the next page of the chapter, or "" when the chapter is complete.
    // A failed fetch (the empty text) is cut like any page and ends the chapter.
    [[nodiscard]] Text Add(const Text& page);
    // The same for a page handed over: it is let go before the cleaning patterns run over the
    // cut, as a page may be as large as the body cap.
    [[nodiscard]] Text Add(Text&& page);

    [[nodiscard]] const ChapterText& Chapter() const& { return chapter_; }
    // The chapter handed over whole when the pages are done with.
    [[nodiscard]] ChapterText Chapter() && { return std::move(chapter_); }
    // How the page trail went, for reports.
    [[nodiscard]] const PageTrail& Trail() const { return trail_; }
    // True when every page added so far held both body markers that are set, the closing one
    // after the opening one. A page without them (a soft-error page answered with 200, or one cut
    // short) is not the chapter, whatever its cut gives.
    [[nodiscard]] bool BodyMarkersFound() const { return bodyMarkersFound_; }

private:
    void Join(ChapterText cut, bool first);

    SiteProfile profile_;
    Text firstUrl_;
    PageTrail trail_;
    ChapterText chapter_;
    bool bodyMarkersFound_ = true;
};

// Whether `page` holds the profile's body markers that are set, the closing one after the
// opening one (an unset marker counts as found).
[[nodiscard]] bool HasBodyMarkers(const Text& page, const SiteProfile& profile);

} // namespace veltrane
