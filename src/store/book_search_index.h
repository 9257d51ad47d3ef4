#pragma once
// The full-text index of the books' chapters, in book_search.db beside books.db: SQLite FTS5 with
// the trigram tokenizer, so Chinese is found without splitting it into words. Each chapter is
// held as the words a search should find (the caller shapes and folds them, UTF-8) with a
// fingerprint of how they were made: a chapter whose fingerprint differs from the one a search
// asks for is made again before that search. The file holds nothing that cannot be made again
// from books.db, so a missing or damaged one is simply rebuilt.
//
// Each connection belongs to one thread; the window, a download and a search each open their own.

#include "store/sqlite_handle.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

// A book in the index: the site it was read from and its name, as books.db keys it.
struct IndexedBookKey {
    std::string site; // UTF-8
    std::string name; // UTF-8

    bool operator==(const IndexedBookKey&) const = default;
};

struct IndexedChapter {
    int index = 0;           // the chapter's row in the book's catalogue
    std::string title;       // UTF-8, as searched
    std::string body;        // UTF-8, as searched
    std::string fingerprint; // how title and body were made
};

// One chapter that holds the words: its index, title and body as indexed.
struct IndexMatch {
    int index = 0;
    std::string title;
    std::string body;
};

class BookSearchIndex {
public:
    // Opens (or makes) the index at `path`. A file that is not this index is replaced by an empty
    // one: it only ever held what books.db can give again.
    [[nodiscard]] bool Open(const std::string& path);
    [[nodiscard]] bool IsOpen() const { return db_.IsOpen(); }
    [[nodiscard]] std::string LastError() const { return db_.ErrorMessage(); }

    // Puts chapters in (replacing what the index held for them) in one transaction.
    [[nodiscard]] bool Put(const IndexedBookKey& book, const std::vector<IndexedChapter>& chapters);
    // The fingerprint of every chapter of the book the index holds, by chapter index.
    [[nodiscard]] std::vector<std::pair<int, std::string>>
    Fingerprints(const IndexedBookKey& book) const;
    [[nodiscard]] bool DeleteBook(const IndexedBookKey& book);

    // The chapters of the book whose title or body may contain `words` (UTF-8, as folded for the
    // index): every one that does, and for words of four characters or more also those that hold
    // all their trigrams elsewhere, which the caller tells apart by reading the text. Each is
    // handed to `found` as soon as it is read; `found` returns
    // false to stop. Words of three characters or more go straight through the trigram index; a
    // shorter word through the index's own list of trigrams that begin with it (every stored text
    // ends with two line breaks, so every character has two after it).
    [[nodiscard]] bool Find(const IndexedBookKey& book, std::string_view words,
                            const std::function<bool(IndexMatch&&)>& found) const;

    // What the last full check of the book against books.db found, kept under a signature of
    // books.db and the rules: while the signature is the same nothing can have changed, and the
    // check (which reads every row of the book in books.db) is skipped.
    struct Coverage {
        int searched = 0;
        int total = 0;
    };
    [[nodiscard]] std::optional<Coverage> CheckedCoverage(const IndexedBookKey& book,
                                                          const std::string& signature) const;
    [[nodiscard]] bool SetCheckedCoverage(const IndexedBookKey& book, const std::string& signature,
                                          Coverage coverage);

    // The bytes the index file takes.
    [[nodiscard]] long long FileSize() const;

private:
    [[nodiscard]] bool MakeTables();
    [[nodiscard]] std::optional<std::string> MatchExpression(std::string_view words) const;

    mutable SqliteConnection db_;
    std::string path_;
};

} // namespace veltrane
