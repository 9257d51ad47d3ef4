#pragma once
// One download of a book at a time, across processes sharing books.db: a download claims its
// book with an open-file-description lock (fcntl F_OFD_SETLK) on one byte of "books.db-claims"
// beside books.db, the byte chosen by the book's site and name. The kernel drops the lock when
// its holder closes the file or dies, so a killed download leaves no stale claim behind, and two
// claims in one process exclude each other as two processes do.

#include "text/text.h"

#include <string>

namespace veltrane {

enum class ClaimResult {
    Claimed,
    Busy,        // another download holds the book
    Unavailable, // the claim file cannot be made: downloads go unclaimed
};

class BookClaim {
public:
    BookClaim() = default;
    ~BookClaim();
    BookClaim(const BookClaim&) = delete;
    BookClaim& operator=(const BookClaim&) = delete;

    // Claims the book of books.db at `booksFile`; a claim held already is let go first.
    [[nodiscard]] ClaimResult Claim(const std::string& booksFile, const Text& siteName,
                                    const Text& bookName);
    void Release();
    [[nodiscard]] bool Held() const { return fd_ != -1; }

private:
    int fd_ = -1;
};

} // namespace veltrane
