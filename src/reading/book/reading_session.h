#pragma once
// The open book, as OpenBook keeps it from one step to the next: empty at start, never stored.
// Only OpenBook writes it; everything else reads it.

#include "reading/book/chapter_place.h"
#include "reading/site/catalogue_cut.h"
#include "reading/site/site_profile.h"
#include "text/text.h"

namespace veltrane {

struct ReadingSession {
    int CurrentChapterIndex = 0;
    Text ChapterListUrl;
    Text ChapterUrlPrefix;
    Text CurrentChapterTitle;
    // Where the reader stands in chapter CurrentChapterIndex, as the view last told it; the top
    // of the chapter until the reader scrolls.
    ChapterPlace CurrentPlace;
    Text CurrentBookName;
    Text CurrentSiteName;
    // The profile the open book was opened with: its catalogue, chapters, read-ahead, download,
    // 换源 and bookmark read it, whatever the site chooser says later (the chooser only says
    // where the next search goes). Empty for a shelved book whose site has no profile.
    SiteProfile Site;
    Text CurrentAuthor;
    Text CurrentBookId;
    Text CurrentBookSubId;
    // The open book's catalogue: its chapter k is row k of the chapter and page lists.
    ChapterCatalogue Catalogue;
    Text SavedBookId;
    Text SavedBookSubId;
    Text SavedChapterIndex;
};

} // namespace veltrane
