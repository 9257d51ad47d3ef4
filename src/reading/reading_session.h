#pragma once
// The current book, carried from one workflow to the next. One per process, empty at start,
// never stored.

#include "text/text.h"

#include <vector>

namespace veltrane {

struct ReadingSession {
    int CurrentChapterIndex = 0;
    Text ChapterListUrl;
    Text ChapterUrlPrefix;
    Text CurrentChapterTitle;
    Text CurrentBookName;
    Text CurrentSiteName;
    Text CurrentAuthor;
    Text CurrentBookId;
    Text CurrentBookSubId;
    std::vector<Text> FoundBookIds; // element k (1-based) is FoundBookIds[k - 1]
    std::vector<Text> FoundBookSubIds;
    Text SavedBookId;
    Text SavedBookSubId;
    Text SavedChapterIndex;
};

} // namespace veltrane
