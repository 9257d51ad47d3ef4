#pragma once
// A chapter the window shows of a shelved book tells the shelf what it is: a body that matches
// the site's 占位章节正则 marks the chapter as a placeholder in books.db's known catalogue, so
// the shelf counts it ("1 章待更新") and the next update check reads it again; the same chapter
// shown with its real text clears the mark.

#include "reading/site/catalogue_cut.h"
#include "store/shelf_update_store.h"
#include "text/text.h"

namespace veltrane {

struct ShownChapter {
    Text siteName;
    Text bookName;
    const ChapterCatalogue* catalogue = nullptr; // the open book's, as the window lists it
    int index = 0;                               // the chapter shown, now the bookmark
    bool placeholder = false;
};

// Records what the chapter shown is and counts the book's news again from the known catalogue;
// true when anything changed. A real chapter not known as a placeholder changes nothing. A
// placeholder the known catalogue does not list yet (a book never checked, a chapter newer than
// the last check) brings the catalogue shown into books.db, each chapter keeping what was known.
[[nodiscard]] bool NoteShownChapter(ShelfUpdateStore& updates, const ShownChapter& shown);

} // namespace veltrane
