#pragma once
// Reading a local file whole, within a size limit, without ever writing to it.

#include <cstddef>
#include <optional>
#include <string>

namespace veltrane::localbook {

// Files up to this size are imported; larger ones are refused before anything is read.
inline constexpr std::size_t kLargestImport = 500u * 1024 * 1024;

// The file's bytes, or nothing with a message in `error` (missing, a directory, unreadable,
// over `limit`).
[[nodiscard]] std::optional<std::string> ReadWholeFile(const std::string& path, std::string& error,
                                                       std::size_t limit = kLargestImport);

} // namespace veltrane::localbook
