#pragma once
// Where the reader stands in a chapter: how far down the page the view's top is, and the first
// characters of the paragraph at the top of the view. A shelved book keeps its place beside its
// bookmark, in a table of comfort.db of its own (`chapter_place`, one row per shelf entry, keyed
// by site and book name), so db1.mdb keeps exactly its tables and bytes. Without the file, the
// table or a row, the bookmark opens at the top of its chapter.

#include "text/text.h"

#include <optional>
#include <string>

namespace veltrane {

// How many characters of the paragraph at the top are kept.
inline constexpr int kPlaceParagraphCharacters = 40;

struct ChapterPlace {
    int chapter = -1;      // the chapter it is a place in; -1 for none
    double fraction = 0;   // the view's top over the page's height: 0 at the top
    std::string paragraph; // UTF-8, the paragraph's first characters without white space

    [[nodiscard]] bool AtTop() const { return fraction <= 0 && paragraph.empty(); }
    bool operator==(const ChapterPlace&) const = default;
};

// The top of chapter `chapter`.
[[nodiscard]] inline ChapterPlace TopOfChapter(int chapter) {
    return ChapterPlace{chapter, 0, {}};
}

// A place as it may be kept: the fraction within 0 to 1 (0 when it is no number), the paragraph
// cut to kPlaceParagraphCharacters characters.
[[nodiscard]] ChapterPlace KeptPlace(ChapterPlace place);

// The place kept for the book; nothing when the file, the table or the row is missing or cannot
// be read. Loading never makes the file.
[[nodiscard]] std::optional<ChapterPlace>
LoadChapterPlace(const std::string& databasePath, const Text& siteName, const Text& bookName);
// Replaces the book's place; false when the file could not be written.
[[nodiscard]] bool SaveChapterPlace(const std::string& databasePath, const Text& siteName,
                                    const Text& bookName, const ChapterPlace& place);
// Forgets the book's place; true when there is none left (also without a file).
[[nodiscard]] bool ForgetChapterPlace(const std::string& databasePath, const Text& siteName,
                                      const Text& bookName);

} // namespace veltrane
