#pragma once
// Writes a downloaded book as a file for other readers: EPUB 3 for e-readers, UTF-8 text for
// everything else. A chapter that is not stored (never fetched, or every try failed) keeps its
// place with its title and a note instead of its body.
//
// The file appears whole or not at all (safe_file.h): a full disk or a crash never leaves half a
// book under the target's name, and an existing file there stays as it was when the export
// fails. Only files are written: a link is followed to the file it names, and a directory,
// device, FIFO or socket is refused with a message that says what it is.

#include "store/offline_book.h"

#include <string>

namespace veltrane {

struct ExportOutcome {
    bool ok = false;
    std::string message; // UTF-8, for the user: what was written, or why nothing was
};

[[nodiscard]] ExportOutcome ExportBookAsEpub(const OfflineBook& book, const std::string& path);
[[nodiscard]] ExportOutcome ExportBookAsTxt(const OfflineBook& book, const std::string& path);

} // namespace veltrane
