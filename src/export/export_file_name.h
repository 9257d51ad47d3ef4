#pragma once
// The file name suggested for an export. A book's name comes from a site, so it may hold path
// separators ("../../x"), control characters or a thousand bytes: the suggestion is always one
// plain name in the directory the user is shown, never a path.

#include "store/offline_book.h"

#include <string>
#include <string_view>

namespace veltrane {

// The longest file name most file systems take (NAME_MAX), in bytes.
inline constexpr size_t kMaxFileNameBytes = 255;

// The book's title as one line (UTF-8), with '/' and '\', the characters FAT drives refuse
// (: * ? " < > |) and control characters (C0, DEL, C1) replaced by '_', leading dots and spaces
// dropped (no hidden file, no "." or ".."), cut at a character boundary so that the name with
// `extension` (".epub") stays within kMaxFileNameBytes, and `extension` appended.
[[nodiscard]] std::string ExportFileName(const OfflineBook& book, std::string_view extension);

} // namespace veltrane
