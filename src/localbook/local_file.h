#pragma once
// A local file read as a book, without storing it: an EPUB (by its name or its zip signature)
// or else a text file. The preview shows this; the import stores it.

#include "localbook/local_book.h"

#include <optional>
#include <string>

namespace veltrane::localbook {

struct ReadOptions {
    std::string encoding;     // a text file's encoding; empty: detect
    std::string titlePattern; // a text file's title pattern; empty: score the lines
};

struct ReadOutcome {
    std::optional<LocalBook> book;
    std::string error;
};

[[nodiscard]] ReadOutcome ReadLocalFile(const std::string& path, const ReadOptions& options);

// The file's name without directory and extension, as UTF-8: a text file's book name.
[[nodiscard]] std::string BookNameOfFile(const std::string& path);

} // namespace veltrane::localbook
