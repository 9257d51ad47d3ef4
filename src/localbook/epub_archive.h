#pragma once
// An EPUB's zip archive, read with limits that a hostile file cannot get around: the number of
// entries, each entry's size and the total read are bounded, an entry that inflates far beyond
// its compressed size (a zip bomb) is refused, and so is an archive holding an entry whose name
// leaves it ("../", an absolute path) or one encrypted at the zip level. The size is checked as
// the bytes come, not taken from the archive's own word.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace veltrane::localbook {

inline constexpr std::size_t kMaxEpubEntries = 20000;
inline constexpr std::size_t kMaxEpubEntryBytes = 64u * 1024 * 1024;
inline constexpr std::size_t kMaxEpubTotalBytes = 512u * 1024 * 1024;
// Text compresses ten to one or so; a thousand to one is a bomb.
inline constexpr std::size_t kMaxInflation = 1000;

class EpubArchive {
public:
    EpubArchive();
    ~EpubArchive();
    EpubArchive(const EpubArchive&) = delete;
    EpubArchive& operator=(const EpubArchive&) = delete;

    // False with a message in `error` when the file is no zip archive or a hostile one.
    [[nodiscard]] bool Open(const std::string& path, std::string& error);
    [[nodiscard]] bool Has(const std::string& name) const;
    // The entry's bytes, at most `limit`; nothing with a message when it is missing, larger,
    // inflates too far, fails its checksum, or the archive's total would be passed.
    [[nodiscard]] std::optional<std::string> Read(const std::string& name, std::string& error,
                                                  std::size_t limit = kMaxEpubEntryBytes);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// True for an entry name that stays inside the archive: relative, no ".." part, no backslash.
[[nodiscard]] bool SafeEntryName(const std::string& name);

} // namespace veltrane::localbook
