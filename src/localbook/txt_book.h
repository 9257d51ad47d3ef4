#pragma once
// A text file read as a book: its encoding found (or the reader's), its text decoded to UTF-8 and
// cut into chapters. An empty file and a binary one are refused; any text, down to one line, is
// a book of at least one chapter.

#include "localbook/local_book.h"

#include <optional>
#include <string>
#include <string_view>

namespace veltrane::localbook {

struct TxtOptions {
    std::string encoding;     // empty: detect; else a name NormalizedEncodingName accepts
    std::string titlePattern; // empty: score the lines; else a regular expression (UTF-8)
};

struct TxtOutcome {
    std::optional<LocalBook> book;
    std::string error; // why there is no book
};

// `bytes` is the file's content; `name` the book's name (the file's name without extension).
[[nodiscard]] TxtOutcome ReadTxtBook(std::string_view bytes, const std::string& name,
                                     const TxtOptions& options);

} // namespace veltrane::localbook
