#pragma once
// What the EPUB and the TXT export both write into a book and tell the user, in UTF-8: titles as
// one plain line (sites' titles are HTML too), the note that stands for a missing chapter, and
// the outcome messages.

#include "export/book_export.h"
#include "store/safe_file.h"

#include <string>

namespace veltrane {

// The book's name, or a stand-in when the site gave none: an e-book needs a title.
[[nodiscard]] std::string BookTitleLine(const OfflineBook& book);
// The author, or the empty string.
[[nodiscard]] std::string AuthorLine(const OfflineBook& book);
// The chapter's title, or "第 N 章" when it has none.
[[nodiscard]] std::string ChapterTitleLine(const OfflineChapter& chapter);

// A chapter whose body the book does not hold.
[[nodiscard]] bool IsMissing(const OfflineChapter& chapter);
[[nodiscard]] std::string MissingChapterNote(const OfflineChapter& chapter);

[[nodiscard]] ExportOutcome NoChaptersOutcome(const OfflineBook& book);
// The EPUB archive could not be put together (libzip failed, as when memory runs out).
[[nodiscard]] ExportOutcome ArchiveFailedOutcome(const OfflineBook& book);
[[nodiscard]] ExportOutcome WrittenOutcome(const OfflineBook& book, const std::string& path);
// The file could not be written, or its target is no regular file.
[[nodiscard]] ExportOutcome WriteFailedOutcome(const std::string& path,
                                               const FileWriteResult& result);

} // namespace veltrane
