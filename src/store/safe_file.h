#pragma once
// The one way this program puts a file under its final name, in two verbs:
// - ReplaceFileWhole: new bytes replace the file whole or not at all (exports, the chapter page,
//   recordings);
// - PlaceFileIfAbsent: a finished file takes a name only when nothing is there (db1.mdb, sk.mdb).
// Both stage the bytes in a temporary file in the target's own directory (the same file system,
// so the rename is one step) under a short name of its own: any name the file system accepts can
// be a target, and two writers of one target never share a temporary file. Neither changes the
// process-wide umask, which other threads (WebEngine, servers) rely on meanwhile.

#include <string>
#include <string_view>

namespace veltrane {

// What a target is when it is there but is no regular file.
enum class NotAFile { None, Directory, Device, Fifo, Socket };

struct FileWriteResult {
    int error = 0;                     // errno of the step that failed; 0 when none did
    NotAFile refused = NotAFile::None; // set when the target was refused: nothing was written
    [[nodiscard]] bool Written() const { return error == 0 && refused == NotAFile::None; }
};

// How far a replaced file is pushed towards the disk. A file the program makes anew whenever it
// is needed (the chapter page) only has to be whole when read: a crash loses nothing of value,
// and a flush per page turn would cost more than showing the page.
enum class FileDurability { Flushed, WholeOnly };

// Writes `bytes` to a temporary file, flushes it to disk (unless WholeOnly) and renames it over
// `path`. A symbolic
// link is followed, and the file it names is replaced in its own directory; a directory, device,
// FIFO or socket is refused before anything is written. An existing file keeps its mode (and its
// owner where the process may keep it); a new file gets 0666 less the umask. On any failure the
// temporary file is removed and the target keeps what it held.
[[nodiscard]] FileWriteResult ReplaceFileWhole(const std::string& path, std::string_view bytes,
                                               FileDurability durability = FileDurability::Flushed);

// English words for a failed write, for the tools' messages: "is a FIFO, not a regular file".
[[nodiscard]] std::string FileWriteProblem(const FileWriteResult& result);

// The hard-link call, link(2) when none is given; a test passes one that fails the way a drive
// without hard links (FAT, exFAT) does.
using HardLinkCall = int (*)(const char* existing, const char* created);

// Creates an empty temporary file in the directory of `path`, with the mode a new file gets, and
// returns its name; the empty string when none could be made.
[[nodiscard]] std::string CreateTemporaryBeside(const std::string& path);

// Moves the finished file `made` (from CreateTemporaryBeside) to `path` unless a file is there;
// `made` is gone afterwards either way. True when `path` exists afterwards, whether it is `made`
// or a file that was there. Works on drives without hard links too.
[[nodiscard]] bool PlaceFileIfAbsent(const std::string& made, const std::string& path,
                                     HardLinkCall hardLink = nullptr);

} // namespace veltrane
