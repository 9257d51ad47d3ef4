#include "store/safe_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrane {
namespace {

constexpr int kTemporaryNameTries = 100;
// As the kernel's own limit on following links.
constexpr int kMaxLinksFollowed = 40;
constexpr size_t kLinkTextBytes = 4096;

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// ".vt-" and ten random characters: short, so the target's name may use nearly all of NAME_MAX.
std::string TemporaryNameIn(const std::string& directory) {
    thread_local std::mt19937 generator{std::random_device{}()};
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::uniform_int_distribution<int> pick(0, sizeof kDigits - 2);
    std::string name = directory + "/.vt-";
    for (int i = 0; i < 10; ++i)
        name += kDigits[pick(generator)];
    return name;
}

// O_EXCL makes the call fail rather than open a file that is there; the kernel applies the umask
// to the 0666 asked for.
int CreateExclusive(const std::string& path) {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

// Opens a new temporary file in `directory`; -1 with errno set when none could be made.
int CreateTemporaryIn(const std::string& directory, std::string& name) {
    for (int i = 0; i < kTemporaryNameTries; ++i) {
        name = TemporaryNameIn(directory);
        const int fd = CreateExclusive(name);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

NotAFile KindOf(mode_t mode) {
    if (S_ISREG(mode))
        return NotAFile::None;
    if (S_ISDIR(mode))
        return NotAFile::Directory;
    if (S_ISFIFO(mode))
        return NotAFile::Fifo;
    if (S_ISSOCK(mode))
        return NotAFile::Socket;
    return NotAFile::Device;
}

// The name at the end of the chain of symbolic links that starts at `path`, which may not exist
// yet (a link to a file still to be made). The directories on the way are left as they are: the
// rename happens in the last name's directory, whatever links lead there.
FileWriteResult FollowLinks(std::string& path) {
    for (int hops = 0; hops < kMaxLinksFollowed; ++hops) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return {};
        char text[kLinkTextBytes];
        const ssize_t n = readlink(path.c_str(), text, sizeof text);
        if (n < 0)
            return {errno};
        if (static_cast<size_t>(n) == sizeof text)
            return {ENAMETOOLONG};
        const std::string target(text, static_cast<size_t>(n));
        path = target.starts_with('/') ? target : DirectoryOf(path) + "/" + target;
    }
    return {ELOOP};
}

int WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return 0;
}

// The new file takes the old one's mode; its owner too where the process may give it (as root),
// which a user's own files never need.
int KeepModeAndOwner(int fd, const struct stat& old) {
    if (fchown(fd, old.st_uid, old.st_gid) != 0 && errno != EPERM)
        return errno;
    return fchmod(fd, old.st_mode & 07777) == 0 ? 0 : errno;
}

// Makes the rename itself durable; a failure here changes nothing the user could act on.
void SyncDirectory(const std::string& directory) {
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

// Fills the temporary file and renames it over `target`; removes it on any failure.
int Commit(int fd, const std::string& temporary, const std::string& target, const struct stat* old,
           std::string_view bytes, FileDurability durability) {
    int error = old ? KeepModeAndOwner(fd, *old) : 0;
    if (error == 0)
        error = WriteAll(fd, bytes);
    if (error == 0 && durability == FileDurability::Flushed && fsync(fd) != 0)
        error = errno;
    if (close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && rename(temporary.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0)
        unlink(temporary.c_str());
    return error;
}

// Without hard links: claim the name with an empty file that only this call can have made, then
// rename the finished file over that claim. A file that is there already makes the claim fail
// and is kept.
bool ClaimAndRename(const std::string& made, const std::string& path) {
    const int fd = CreateExclusive(path);
    if (fd < 0)
        return errno == EEXIST;
    close(fd);
    if (std::rename(made.c_str(), path.c_str()) == 0)
        return true;
    unlink(path.c_str());
    return false;
}

} // namespace

FileWriteResult ReplaceFileWhole(const std::string& path, std::string_view bytes,
                                 FileDurability durability) {
    // stat follows every link, /proc's links to pipes and terminals (/dev/stdout) included, so
    // what the name finally stands for is judged before anything is made.
    struct stat st {};
    const bool exists = stat(path.c_str(), &st) == 0;
    if (!exists && errno != ENOENT)
        return {errno};
    if (exists && KindOf(st.st_mode) != NotAFile::None)
        return {0, KindOf(st.st_mode)};
    std::string target = path;
    if (const FileWriteResult followed = FollowLinks(target); !followed.Written())
        return followed;
    const std::string directory = DirectoryOf(target);
    std::string temporary;
    const int fd = CreateTemporaryIn(directory, temporary);
    if (fd < 0)
        return {errno};
    if (const int error = Commit(fd, temporary, target, exists ? &st : nullptr, bytes, durability))
        return {error};
    if (durability == FileDurability::Flushed)
        SyncDirectory(directory);
    return {};
}

std::string FileWriteProblem(const FileWriteResult& result) {
    switch (result.refused) {
    case NotAFile::Directory:
        return "is a directory, not a regular file";
    case NotAFile::Device:
        return "is a device, not a regular file";
    case NotAFile::Fifo:
        return "is a FIFO, not a regular file";
    case NotAFile::Socket:
        return "is a socket, not a regular file";
    case NotAFile::None:
        break;
    }
    return result.error ? std::strerror(result.error) : "was written";
}

std::string CreateTemporaryBeside(const std::string& path) {
    std::string name;
    const int fd = CreateTemporaryIn(DirectoryOf(path), name);
    if (fd < 0)
        return {};
    close(fd);
    return name;
}

bool PlaceFileIfAbsent(const std::string& made, const std::string& path, HardLinkCall hardLink) {
    // link() never replaces a file, and the name appears with the whole file behind it.
    const int linked = (hardLink ? hardLink : ::link)(made.c_str(), path.c_str());
    const bool placed = linked == 0 || errno == EEXIST || ClaimAndRename(made, path);
    unlink(made.c_str());
    return placed && access(path.c_str(), F_OK) == 0;
}

} // namespace veltrane
