#pragma once
// A ZIP archive built in memory with libzip, its entries in the order given.

#include <optional>
#include <string>
#include <vector>

namespace veltrane {

struct ZipEntry {
    std::string name; // the path inside the archive, '/' between parts
    std::string bytes;
    bool stored = false; // kept uncompressed (an EPUB's mimetype must be)
};

// The archive's bytes, or nothing when libzip fails.
[[nodiscard]] std::optional<std::string> ZipArchive(const std::vector<ZipEntry>& entries);

} // namespace veltrane
