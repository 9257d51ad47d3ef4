/*
 * Reads a regular file into a string through a read-only POSIX descriptor, after checking its type
 * and its size against the limit. Descriptor closes the descriptor on every return. A failure
 * gives nothing and a message in `error`.
 */
#include "localbook/file_read.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrane::localbook {
namespace {

// Rounds up to whole megabytes: 1 byte reads "1 MB", 1048576 bytes "1 MB", 1048577 bytes "2 MB".
std::string Megabytes(std::size_t bytes) {
    return std::to_string((bytes + 1024 * 1024 - 1) / (1024 * 1024)) + " MB";
}

// Owns one descriptor and closes it once; copying is deleted, and a negative value from a failed
// open is never closed.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    [[nodiscard]] int Get() const { return fd_; }

private:
    int fd_;
};

} // namespace

std::optional<std::string> ReadWholeFile(const std::string& path, std::string& error,
                                         std::size_t limit) {
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0) {
        error = "无法打开 " + path + "：" + std::strerror(errno);
        return std::nullopt;
    }
    struct stat info {};
    // fstat on the open descriptor checks the very file being read; directories and devices are
    // refused here.
    if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        error = path + " 不是普通文件";
        return std::nullopt;
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    if (size > limit) {
        error = path + " 有 " + Megabytes(size) + "，超过 " + Megabytes(limit) + " 的上限，不导入";
        return std::nullopt;
    }
    std::string bytes(size, '\0');
    std::size_t got = 0;
    // read may return fewer bytes than asked, so it loops until `size` bytes are in, retrying on
    // EINTR.
    while (got < size) {
        const ssize_t n = ::read(file.Get(), bytes.data() + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = "无法读取 " + path + "：" + std::strerror(errno);
            return std::nullopt;
        }
        if (n == 0)
            break; // the file shrank while read: take what is there
        got += static_cast<std::size_t>(n);
    }
    // Shrinks to what was read; a file that grew is read only up to its size at fstat.
    bytes.resize(got);
    return bytes;
}

} // namespace veltrane::localbook
