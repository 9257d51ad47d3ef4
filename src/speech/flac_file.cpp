/*
 * Writes one mono 16-bit FLAC through libsndfile into the path plus ".part", then renames that
 * file onto the path.
 */
#include "speech/flac_file.h"

#include <sndfile.h>

#include <filesystem>
#include <system_error>

namespace veltrane {

std::string WriteFlacFile(const std::string& path, const std::vector<std::int16_t>& samples,
                          int sampleRate) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    const std::string partial = path + ".part";
    SNDFILE* file = sf_open(partial.c_str(), SFM_WRITE, &info);
    if (!file)
        return sf_strerror(nullptr);
    const sf_count_t count = static_cast<sf_count_t>(samples.size());
    const sf_count_t written = sf_write_short(file, samples.data(), count);
    // A short write takes libsndfile's message for this file; the file is still closed below so
    // the handle is released.
    std::string error = written == count ? "" : sf_strerror(file);
    if (sf_close(file) != 0 && error.empty())
        error = "the file could not be closed";
    std::error_code ec;
    if (error.empty())
        std::filesystem::rename(partial, path, ec);
    if (!error.empty() || ec) {
        // Any failure removes the partial file; a close or rename failure is reported only when no
        // earlier error was recorded.
        std::filesystem::remove(partial, ec);
        return error.empty() ? "the file could not be put in place" : error;
    }
    return {};
}

} // namespace veltrane
