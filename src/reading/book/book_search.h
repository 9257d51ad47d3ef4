#pragma once
// Search inside the open book ("全书搜索…"): every chapter the book has a copy of in books.db
// (downloaded, or stored as it was read) and every chapter the index holds from being shown,
// through the full-text index beside books.db (book_search_index.h). It runs on a worker of
// QThreadPool with connections of its own; the chapters the index lacks, or holds with other
// replacement rules, are indexed first. Each chapter found comes back to the window's thread as
// soon as it is read, in batches, then the end with how many chapters were searched.

#include "reading/preferences/replacement_rules.h"

#include <QMetaType>
#include <QObject>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veltrane {

// One chapter that holds the words, with the place of their first occurrence: the text around
// it as folded for the search (UTF-8). A chapter that holds them only in its title has an empty
// snippet.
struct BookSearchHit {
    int chapter = 0;
    std::string before;
    std::string match;
    std::string after;
    bool inTitle = false;
};

struct BookSearchRequest {
    std::string booksPath; // books.db
    std::string indexPath; // the index beside it
    BookKey book;
    std::vector<ReplacementRule> rules;
    std::string words;     // UTF-8, as typed
    int catalogueSize = 0; // chapters in the open book's catalogue
};

// The characters shown on each side of the words in a snippet.
inline constexpr int kSnippetContext = 24;

// The hit for one indexed chapter, or nothing when neither title nor body holds `folded`.
[[nodiscard]] std::optional<BookSearchHit>
HitIn(int chapter, const std::string& title, const std::string& body, const std::string& folded);

class BookSearch : public QObject {
    Q_OBJECT
public:
    explicit BookSearch(QObject* parent = nullptr);
    ~BookSearch() override;

    // Stops a search still running (its hits no longer come) and starts this one.
    void Start(BookSearchRequest request);
    void Stop();
    [[nodiscard]] bool Running() const { return running_; }

signals:
    void Found(const std::vector<veltrane::BookSearchHit>& hits);
    // `searched` chapters had a copy or an index entry, of `total` in the catalogue (or in the
    // stored copy, when that has more).
    void Finished(int searched, int total);

private:
    struct Channel;
    std::shared_ptr<Channel> channel_;
    bool running_ = false;
};

} // namespace veltrane

Q_DECLARE_METATYPE(std::vector<veltrane::BookSearchHit>)
