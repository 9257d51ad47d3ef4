#pragma once
// A local book put into books.db as a complete copy: the book's row under the site kLocalSite,
// every chapter with its body, in one transaction, so the offline reading path reads it like a
// downloaded book and nothing is ever fetched for it. The file goes through BookStore first, so
// a damaged or foreign books.db is refused as it is. Importing the same book again replaces its
// chapters with the file's present ones. Beside the tables of downloads, `local_books` keeps
// where each local book came from and the reader's own choices for it (encoding, title pattern),
// which the next import of that book takes when none is given.

#include "localbook/local_book.h"

#include <optional>
#include <string>

namespace veltrane::localbook {

struct LocalChoice {
    std::string encoding;     // empty: detected
    std::string titlePattern; // empty: scored
};

// Empty on success, else a message naming books.db.
[[nodiscard]] std::string StoreLocalBook(const std::string& booksDb, const LocalBook& book,
                                         const std::string& source, const LocalChoice& choice);

// The choice kept for the local book of that name; nothing when none is kept or the file
// cannot be read.
[[nodiscard]] std::optional<LocalChoice> KeptLocalChoice(const std::string& booksDb,
                                                         const std::string& bookName);

// The chapter's address in the book: its 1-based row number.
[[nodiscard]] std::string LocalChapterAddress(std::size_t index);

} // namespace veltrane::localbook
