#pragma once
// Putting a newly made file in place under its final name: whole or not at all, and never over a
// file that is there already. Works on drives without hard links (FAT, exFAT) too, and never
// changes the process-wide umask, which other threads (WebEngine, servers) rely on meanwhile.

#include <string>

namespace veltrane {

// The hard-link call, link(2) when none is given; a test passes one that fails the way a drive
// without hard links does.
using HardLinkCall = int (*)(const char* existing, const char* created);

// Creates an empty file beside `path` under a name of its own, with the mode a new file gets
// (0666 less the umask), and returns that name; the empty string when none could be made.
[[nodiscard]] std::string CreateSiblingFile(const std::string& path);

// Moves the finished file `made` to `path` unless a file is there; `made` is gone afterwards
// either way. True when `path` exists afterwards, whether it is `made` or a file that was there.
[[nodiscard]] bool PlaceWithoutReplacing(const std::string& made, const std::string& path,
                                         HardLinkCall hardLink = nullptr);

} // namespace veltrane
