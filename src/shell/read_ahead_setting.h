#pragma once
// The reader's own settings, beyond the two that db1.mdb's 设置 holds: kept in reader.ini in the
// data directory, so db1.mdb keeps exactly its own tables and bytes. The file is written only
// when the reader changes a value; without it every value is its default.

#include <string>

namespace veltrane {

inline constexpr char kReaderIniFile[] = "reader.ini";

// Chapters read ahead: the stored value within 0 to kMaxReadAheadChapters, or
// kDefaultReadAheadChapters when none is stored or it is no number.
[[nodiscard]] int LoadReadAheadChapters(const std::string& dataDirectory);
// False when the file could not be written.
[[nodiscard]] bool SaveReadAheadChapters(const std::string& dataDirectory, int chapters);

} // namespace veltrane
