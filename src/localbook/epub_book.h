#pragma once
// An EPUB read as a book: META-INF/container.xml names the package (OPF), whose spine gives the
// chapters in reading order; their titles come from the nav document (EPUB 3) or else the NCX
// (EPUB 2), else from the chapter's own first heading. Each chapter keeps its paragraphs and
// images (epub_chapter.h). Refused with a message: a file that is no zip or is hostile
// (epub_archive.h), XML declaring entities (xml_document.h), an encrypted book (zip encryption
// or META-INF/encryption.xml beyond font obfuscation), a package without a spine or whose spine
// names nothing readable.

#include "localbook/local_book.h"

#include <optional>
#include <string>

namespace veltrane::localbook {

struct EpubOutcome {
    std::optional<LocalBook> book;
    std::string error;
};

// `fallbackName` names the book when the package has no title.
[[nodiscard]] EpubOutcome ReadEpubBook(const std::string& path, const std::string& fallbackName);

// The archive path `href` points to from a document at `from` (both '/'-separated), percent
// escapes and fragment removed; nothing when it leaves the archive or is not a path in it.
[[nodiscard]] std::optional<std::string> ResolveHref(const std::string& from,
                                                     const std::string& href);

} // namespace veltrane::localbook
