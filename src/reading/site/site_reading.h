#pragma once
// Reading a book from its site as plain calls: its catalogue, every page of it, and one chapter,
// every page of it, cut with the site's profile. The reader's workflows read through these (with
// their own event dispatch and overtaken checks); the command-line tools call them directly.
//
//     const ChapterCatalogue catalogue = ReadCatalogue(profile, bookId, bookSubId);
//     const ChapterText chapter = ReadChapter(profile, catalogue.ChapterUrl(0));

#include "reading/site/catalogue_cut.h"
#include "reading/site/chapter_cut.h"
#include "reading/site/site_profile.h"
#include "text/text.h"

#include <functional>
#include <optional>

namespace veltrane {

// The profile of the book's site, asked for afresh before each request: the reader reads the
// site chooser, which may change while a page is read.
using ProfileSource = std::function<SiteProfile()>;
// True when a newer workflow has taken over: asked after each request.
using Overtaken = std::function<bool()>;

// Every page of the catalogue whose first page is at `firstUrl`, the next-page links followed;
// nothing when `overtaken` said so. The entries' addresses are not resolved yet.
[[nodiscard]] std::optional<ChapterCatalogue>
FetchCatalogue(const Text& firstUrl, const ProfileSource& profile, const Overtaken& overtaken);

// The catalogue of book (`bookId`, `bookSubId`) on the profile's site, every page of it, with
// the book's addresses and each chapter's address resolved.
[[nodiscard]] ChapterCatalogue ReadCatalogue(const SiteProfile& profile, const Text& bookId,
                                             const Text& bookSubId);

// The chapter at `url` from its first page, already read, and the pages after it.
[[nodiscard]] ChapterText ReadChapterFrom(const SiteProfile& profile, const Text& url,
                                          Text firstPage);

// The chapter at `url`, every page of it, cut and cleaned as the reader shows it.
[[nodiscard]] ChapterText ReadChapter(const SiteProfile& profile, const Text& url);

} // namespace veltrane
