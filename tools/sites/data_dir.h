#pragma once
// Where the tool finds the reader's sk.mdb when --db is not given.

#include <string>

namespace veltrane::sites {

// The tool is installed beside the reader, so the reader's data directory is the tool's own
// directory when that holds sk.mdb or is writable; otherwise the per-user data directory
// (QStandardPaths::AppDataLocation for organization and application "veltrane"), as the reader
// falls back to it. Returns the path of sk.mdb there.
[[nodiscard]] std::string DefaultSiteDatabase();

} // namespace veltrane::sites
