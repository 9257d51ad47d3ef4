#pragma once
// Speech written to a FLAC file with libsndfile: lossless, and played by every desktop player.

#include <cstdint>
#include <string>
#include <vector>

namespace veltrane {

// Writes mono 16-bit samples to `path` (UTF-8) through a temporary file renamed into place, so a
// failed write leaves no half file. Empty when written; otherwise why not.
[[nodiscard]] std::string WriteFlacFile(const std::string& path,
                                        const std::vector<std::int16_t>& samples, int sampleRate);

} // namespace veltrane
