#pragma once
// books.db: the downloaded books, beside db1.mdb in the data directory. One row per book (keyed
// by site and book name, as the bookshelf keys its entries) and one row per chapter of its
// catalogue; a chapter's copy is stored by itself, in its own transaction, so a process killed
// in the middle of a download loses only the chapters still in flight. The file runs in WAL mode:
// a download in the window and one from the command line may write it at the same time.
// Texts are Text (the code page) here and UTF-8 in the file, so any SQLite tool reads it.

#include "store/data_files.h"
#include "store/offline_book.h"
#include "text/text.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veltrane {

// After the title of a stored chapter that the site's catalogue no longer lists (code page).
extern const Text kUnlistedNote;

// A chapter as the display shows it: the title cut from its page and the cleaned body.
struct StoredChapterPage {
    Text pageTitle;
    Text body;

    bool operator==(const StoredChapterPage&) const = default;
};

// One line of the list of downloaded books.
struct StoredBookSummary {
    Text siteName;
    Text bookName;
    Text author;
    int chapters = 0; // in the catalogue
    int stored = 0;   // of them with a copy
    int failed = 0;   // of them whose every try failed in the last download
    int unlisted = 0; // of them kept from earlier catalogues, no longer listed by the site

    bool operator==(const StoredBookSummary&) const = default;
};

enum class BookStoreAccess { ReadWrite, ReadOnly };

class BookStore {
public:
    BookStore();
    ~BookStore();
    BookStore(const BookStore&) = delete;
    BookStore& operator=(const BookStore&) = delete;

    // ReadWrite creates the file with its tables when missing or empty; ReadOnly never changes
    // the file (no table, journal mode or version written). False when the file cannot be
    // opened, or is damaged or another program's (not a database, other tables, a user_version
    // this program does not read): such a file is left exactly as it was, and the store then
    // answers every call with nothing and changes nothing.
    [[nodiscard]] bool Open(const std::string& path,
                            BookStoreAccess access = BookStoreAccess::ReadWrite);
    [[nodiscard]] bool IsOpen() const;
    // The file last given to Open, to name it in messages.
    [[nodiscard]] const std::string& Path() const;
    // The engine's text for the last failure, UTF-8, without the file's name; empty when nothing
    // failed since Open. A read that stops on an error (a damaged file) sets it too, so an empty
    // answer can be told from a failed one.
    [[nodiscard]] std::string LastError() const;

    // Stores the book and lays its catalogue (each chapter's title, address and `pageAddress`,
    // the catalogue's own address of the chapter) over the stored one as book_store_merge.h
    // says: no stored copy is lost. A chapter keeps its copy when its address is unchanged, or
    // when its address changed but its title did not (the copy then waits for the new address);
    // a stored copy the catalogue no longer lists stays as a chapter no longer listed.
    [[nodiscard]] bool SaveCatalogue(const OfflineBook& book,
                                     const std::vector<Text>& pageAddresses);
    // Stores the copy fetched from `address` in every chapter of the book at that address, and
    // only there, clearing their failure marks. Returns how many chapters took it (0 when the
    // address is no longer in the catalogue, or the body is empty: an empty body is no copy);
    // nothing on failure.
    [[nodiscard]] std::optional<int> StoreChapter(const Text& siteName, const Text& bookName,
                                                  const Text& address,
                                                  const StoredChapterPage& page,
                                                  long long fetchedAt);
    // Marks the chapters at `address` whose every try failed; their copies, if any, stay.
    [[nodiscard]] bool MarkChapterFailed(const Text& siteName, const Text& bookName,
                                         const Text& address);
    // What a download needs to know of each chapter, without reading the copies.
    struct ChapterState {
        int index = 0;
        Text address;
        bool hasText = false; // a copy is stored (maybe from an earlier address)
        bool current = false; // the copy is of the chapter's present address
        bool listed = true;   // in the last catalogue stored
    };
    [[nodiscard]] std::vector<ChapterState> ChapterStates(const Text& siteName,
                                                          const Text& bookName) const;
    // The catalogue rows of the book that hold a copy, and how many rows its catalogue has,
    // without reading a single copy (the search index asks this before every search).
    struct StoredChapters {
        std::vector<int> withCopy;
        int rows = 0;
    };
    [[nodiscard]] StoredChapters ChaptersWithCopies(const Text& siteName,
                                                    const Text& bookName) const;
    // The books.db file open, for what is kept beside it.
    [[nodiscard]] std::string FilePath() const;
    [[nodiscard]] bool DeleteBook(const Text& siteName, const Text& bookName);

    // A chapter no longer listed by the site has kUnlistedNote after its title; an empty
    // stored body counts as no copy.
    [[nodiscard]] std::optional<OfflineBook> LoadBook(const Text& siteName,
                                                      const Text& bookName) const;
    // The catalogue's own chapter addresses, by index, as SaveCatalogue got them.
    [[nodiscard]] std::vector<Text> PageAddresses(const Text& siteName, const Text& bookName) const;
    [[nodiscard]] std::vector<StoredBookSummary> ListBooks() const;

    // The stored page of chapter `index` of the book, only when the book's catalogue address is
    // `chapterListUrl` (a book of the same name at another address is another book) and every
    // chapter of it is stored: only a complete copy is read instead of the site.
    [[nodiscard]] std::optional<StoredChapterPage> CompleteCopyChapter(const Text& siteName,
                                                                       const Text& bookName,
                                                                       const Text& chapterListUrl,
                                                                       int index) const;
    // True when the book at that catalogue address has a complete copy.
    [[nodiscard]] bool HasCompleteCopy(const Text& siteName, const Text& bookName,
                                       const Text& chapterListUrl) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace veltrane
