#pragma once
// A book kept for reading without its site: what the download stores in books.db and what the
// EPUB and TXT exports read. Texts are in the program's code page (Text), like every other text
// of the core; the store converts them to UTF-8 for SQLite and back.

#include "text/text.h"

#include <string>
#include <vector>

namespace veltrane {

struct OfflineChapter {
    int index = 0;       // 0-based row of the book's catalogue
    Text title;          // the catalogue's title for the chapter
    Text address;        // the chapter page's address as the display would fetch it
    Text body;           // the cut and cleaned body, as the chapter display shows it (site HTML)
    bool stored = false; // false: not fetched yet, or every try failed
    bool failed = false; // every try failed in the last download
    long long fetchedAt = 0; // seconds since the epoch; 0 when not stored

    bool operator==(const OfflineChapter&) const = default;
};

struct OfflineBook {
    Text siteName; // 书库名称 of the profile it was read with
    Text bookId;   // the book id and sub-id, as the bookshelf keeps them
    Text bookSubId;
    Text bookName;
    Text author;
    Text chapterListUrl;                  // the expanded catalogue address
    Text chapterUrlPrefix;                // the expanded chapter address prefix
    std::vector<OfflineChapter> chapters; // in catalogue order

    // True when every chapter of the catalogue is stored: such a book reads from its copy.
    [[nodiscard]] bool Complete() const {
        if (chapters.empty())
            return false;
        for (const OfflineChapter& c : chapters)
            if (!c.stored)
                return false;
        return true;
    }

    bool operator==(const OfflineBook&) const = default;
};

} // namespace veltrane
