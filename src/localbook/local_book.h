#pragma once
// A book read from a local file, before it is stored: texts in UTF-8 from the decoding to
// SQLite, since both ends want UTF-8; the store and the shelf convert to Text at their edge.

#include <cstddef>
#include <string>
#include <vector>

namespace veltrane::localbook {

// The site name every local book is shelved and stored under. It is never fetched.
inline constexpr char kLocalSite[] = "本地";

struct LocalChapter {
    std::string title;     // one line
    std::string html;      // the body as the chapter display takes it: <p> paragraphs, <img> images
    std::size_t chars = 0; // characters of text in the body, for the preview
};

struct LocalBook {
    std::string name;
    std::string author;
    std::string encoding;    // as read ("EPUB" for an EPUB: its XML says its own)
    double confidence = 1;   // of the encoding
    bool titlesFound = true; // false: a text without titles, cut into parts by size
    std::vector<LocalChapter> chapters;
};

// The chapter with the most characters, for the preview; -1 when there is none.
[[nodiscard]] int LongestChapter(const LocalBook& book);

} // namespace veltrane::localbook
