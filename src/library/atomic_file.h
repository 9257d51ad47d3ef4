#pragma once
// Puts a file in place whole or not at all. The bytes go to a new file beside the target (the
// same file system, so the rename is one step), are flushed to disk, and only then is the file
// renamed over the target. On any failure the temporary file is removed and the target keeps
// whatever it held before.

#include <string>
#include <string_view>

namespace veltrane {

// Returns 0, or the errno of the step that failed.
[[nodiscard]] int WriteFileAtomically(const std::string& path, std::string_view bytes);

} // namespace veltrane
