#pragma once
// The current book, carried from one workflow to the next. One per process, empty at start,
// never stored.

#include "reading/catalogue_cut.h"
#include "reading/chapter_place.h"
#include "reading/search_results.h"
#include "reading/shelf_entry.h"
#include "text/text.h"

#include <vector>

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
    Text CurrentAuthor;
    Text CurrentBookId;
    Text CurrentBookSubId;
    // What the lists show: the last search's results, the open book's catalogue (its chapter
    // k is row k of the chapter and page lists) and the shelf as last read.
    SearchResults FoundBooks;
    ChapterCatalogue Catalogue;
    std::vector<ShelfEntry> Shelf;
    Text SavedBookId;
    Text SavedBookSubId;
    Text SavedChapterIndex;
};

} // namespace veltrane
