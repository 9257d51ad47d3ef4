/*
 * Writes a file by way of a uniquely named temporary beside it: CreateTemporary claims the name,
 * WriteAll and fsync put the bytes on disk, rename puts the file in place, and SyncDirectoryOf
 * flushes the directory entry. Any failure up to and including the rename removes the temporary
 * and returns that step's errno.
 */
#include "library/atomic_file.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrane {
namespace {

// Example: books.db becomes books.db.part- followed by 12 hex digits drawn from random_device.
std::string TemporaryNameFor(const std::string& path) {
    static const char kDigits[] = "0123456789abcdef";
    std::random_device random;
    std::string name = path + ".part-";
    for (int i = 0; i < 12; ++i)
        name += kDigits[random() % 16];
    return name;
}

// Opens a new file that nobody else has, with the permissions the umask gives new files.
int CreateTemporary(const std::string& path, std::string& temp) {
    // Only a name collision (EEXIST) draws a new name, up to 16 times; any other open error
    // returns at once with errno left set for the caller.
    for (int attempt = 0; attempt < 16; ++attempt) {
        temp = TemporaryNameFor(path);
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Returns an errno value, not -1. A short write goes on with the rest, EINTR retries, and a write
// of zero bytes is reported as EIO so the loop cannot spin.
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

// Makes the rename itself durable; a failure here changes nothing the user could act on.
void SyncDirectoryOf(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    const int fd = open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

} // namespace

int WriteFileAtomically(const std::string& path, std::string_view bytes) {
    std::string temp;
    const int fd = CreateTemporary(path, temp);
    if (fd < 0)
        return errno;
    int error = WriteAll(fd, bytes);
    // The fsync comes before the rename, so the bytes are on disk before the target name points to
    // them.
    if (error == 0 && fsync(fd) != 0)
        error = errno;
    if (close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && rename(temp.c_str(), path.c_str()) != 0)
        error = errno;
    if (error != 0) {
        unlink(temp.c_str());
        return error;
    }
    SyncDirectoryOf(path);
    return 0;
}

} // namespace veltrane
