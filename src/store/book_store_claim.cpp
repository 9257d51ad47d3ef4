/*
 * Claims a book for one download by write-locking one byte of a claims file beside books.db, the
 * byte picked by hashing the book's site and name. A successful Claim keeps the descriptor in fd_,
 * and Release or the destructor closes it, which drops the lock.
 */
#include "store/book_store_claim.h"

#include "text/codepage.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace veltrane {
namespace {

// FNV-1a over the UTF-8 of site and name: the same byte in every process, for any code page.
off_t ClaimByte(const Text& siteName, const Text& bookName) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : Gb18030ToUtf8(siteName) + '\n' + Gb18030ToUtf8(bookName)) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    // Clearing the top two bits keeps the offset a non-negative off_t, which fcntl needs for
    // l_start.
    return static_cast<off_t>(hash & 0x3fffffffffffffffull);
}

} // namespace

BookClaim::~BookClaim() {
    Release();
}

ClaimResult BookClaim::Claim(const std::string& booksFile, const Text& siteName,
                             const Text& bookName) {
    Release();
    const std::string file = booksFile + "-claims";
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd == -1)
        return ClaimResult::Unavailable;
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = ClaimByte(siteName, bookName);
    lock.l_len = 1;
    // F_OFD_SETLK does not wait: a byte held through another open of the file fails at once with
    // EAGAIN or EACCES, which is read as Busy below.
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) {
        fd_ = fd;
        return ClaimResult::Claimed;
    }
    const int error = errno;
    ::close(fd);
    return error == EAGAIN || error == EACCES ? ClaimResult::Busy : ClaimResult::Unavailable;
}

void BookClaim::Release() {
    if (fd_ != -1)
        ::close(fd_);
    fd_ = -1;
}

} // namespace veltrane
