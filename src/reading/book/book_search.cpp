#include "reading/book/book_search.h"

#include "reading/book/chapter_words.h"
#include "store/book_search_index.h"
#include "store/book_store.h"
#include "text/codepage.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

namespace veltrane {
namespace {

// Hits go to the window in batches: at most this many, or what was found in this time.
constexpr std::size_t kBatchHits = 64;
constexpr qint64 kBatchMs = 30;
// Chapters indexed in one transaction while a search catches the index up.
constexpr std::size_t kIndexBatch = 200;

// OpenCC's tables take tens of milliseconds to load, longer than a search through the index:
// one converter serves every search, one conversion at a time.
class SharedFold {
public:
    std::string Query(const std::string& typed) {
        const std::lock_guard lock(mutex_);
        return FoldedQuery(typed, fold_);
    }
    IndexedChapter Words(const OfflineChapter& chapter, const BookKey& book,
                         const ChapterRules& rules, const std::string& fingerprint) {
        const std::lock_guard lock(mutex_);
        return ChapterWords(chapter.index, {chapter.title, chapter.body}, book, &rules, fold_,
                            fingerprint);
    }

private:
    std::mutex mutex_;
    ScriptConverter fold_{ScriptConversion::ToSimplified};
};

SharedFold& Fold() {
    static SharedFold fold;
    return fold;
}

std::string AsciiLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The start of the character `count` characters before `at`, or 0.
std::size_t CharactersBack(const std::string& text, std::size_t at, int count) {
    while (at > 0 && count > 0) {
        --at;
        while (at > 0 && IsContinuation(text[at]))
            --at;
        --count;
    }
    return at;
}

std::size_t CharactersOn(const std::string& text, std::size_t at, int count) {
    while (at < text.size() && count > 0) {
        ++at;
        while (at < text.size() && IsContinuation(text[at]))
            ++at;
        --count;
    }
    return at;
}

// A snippet is one line: the chapter's line breaks become spaces.
std::string OneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

} // namespace

std::optional<BookSearchHit> HitIn(int chapter, const std::string& title, const std::string& body,
                                   const std::string& folded) {
    if (folded.empty())
        return std::nullopt;
    const std::string needle = AsciiLower(folded);
    BookSearchHit hit;
    hit.chapter = chapter;
    const std::size_t at = AsciiLower(body).find(needle);
    if (at != std::string::npos) {
        const std::size_t from = CharactersBack(body, at, kSnippetContext);
        const std::size_t to = CharactersOn(body, at + needle.size(), kSnippetContext);
        hit.before = OneLine(body.substr(from, at - from));
        hit.match = body.substr(at, needle.size());
        hit.after = OneLine(body.substr(at + needle.size(), to - at - needle.size()));
        while (!hit.after.empty() && hit.after.back() == ' ')
            hit.after.pop_back();
        return hit;
    }
    if (AsciiLower(title).find(needle) == std::string::npos)
        return std::nullopt;
    hit.inTitle = true;
    return hit;
}

// What the worker and the window share: the window lets go of it when the search is stopped or
// the window's object goes, after which nothing more is posted to it.
struct BookSearch::Channel {
    std::mutex mutex;
    BookSearch* owner = nullptr;
    std::atomic<bool> stopped{false};

    // Runs `f` with the owner on the window's thread, unless this search has been stopped or
    // replaced by then (a batch already queued must not land in the next search's list).
    template <typename F> void Post(F f) {
        const std::lock_guard lock(mutex);
        if (!owner || stopped)
            return;
        QMetaObject::invokeMethod(
            owner,
            [self = this, target = owner, f = std::move(f)] {
                if (target->channel_.get() == self)
                    f(*target);
            },
            Qt::QueuedConnection);
    }
    void Close() {
        stopped = true;
        const std::lock_guard lock(mutex);
        owner = nullptr;
    }
};

namespace {

struct Coverage {
    int searched = 0;
    int total = 0;
};

// The size and time of books.db and its write-ahead log: any store into it changes one of them.
std::string FileSignature(const std::string& path) {
    std::string signature;
    for (const char* suffix : {"", "-wal"}) {
        std::error_code error;
        const auto size = std::filesystem::file_size(path + suffix, error);
        const auto time = std::filesystem::last_write_time(path + suffix, error);
        if (!error)
            signature +=
                std::to_string(size) + ":" + std::to_string(time.time_since_epoch().count()) + ";";
    }
    return signature;
}

// Makes the words of every stored chapter the index lacks, or holds made with other rules.
Coverage CatchIndexUp(const BookSearchRequest& request, BookSearchIndex& index,
                      const std::atomic<bool>& stopped) {
    const IndexedBookKey key = IndexKeyOf(request.book);
    const ChapterRules rules(request.rules);
    const std::string fingerprint = RulesFingerprint(&rules, request.book);
    const std::string signature = FileSignature(request.booksPath) + fingerprint;
    if (const auto checked = index.CheckedCoverage(key, signature))
        return {checked->searched, std::max(request.catalogueSize, checked->total)};
    std::map<int, std::string> indexed;
    for (auto& [chapter, print] : index.Fingerprints(key))
        indexed[chapter] = std::move(print);

    BookStore store;
    std::set<int> stale;
    std::set<int> searchable;
    int stored = 0;
    if (store.Open(request.booksPath, BookStoreAccess::ReadOnly)) {
        const BookStore::StoredChapters copies =
            store.ChaptersWithCopies(request.book.siteName, request.book.bookName);
        stored = copies.rows;
        for (const int chapter : copies.withCopy) {
            searchable.insert(chapter);
            const auto found = indexed.find(chapter);
            if (found == indexed.end() || found->second != fingerprint)
                stale.insert(chapter);
        }
    }
    for (const auto& [chapter, print] : indexed)
        searchable.insert(chapter);
    Coverage coverage{static_cast<int>(searchable.size()), std::max(request.catalogueSize, stored)};
    if (stale.empty()) {
        (void)index.SetCheckedCoverage(key, signature, {coverage.searched, stored});
        return coverage;
    }

    const std::optional<OfflineBook> copy =
        store.LoadBook(request.book.siteName, request.book.bookName);
    if (!copy)
        return coverage;
    std::vector<IndexedChapter> batch;
    for (const OfflineChapter& chapter : copy->chapters) {
        if (stopped)
            return coverage;
        if (!chapter.stored || !stale.contains(chapter.index))
            continue;
        batch.push_back(Fold().Words(chapter, request.book, rules, fingerprint));
        if (batch.size() >= kIndexBatch) {
            (void)index.Put(key, batch);
            batch.clear();
        }
    }
    (void)index.Put(key, batch);
    if (!stopped)
        (void)index.SetCheckedCoverage(key, signature, {coverage.searched, stored});
    return coverage;
}

} // namespace

BookSearch::BookSearch(QObject* parent) : QObject(parent) {
    qRegisterMetaType<std::vector<BookSearchHit>>();
}

BookSearch::~BookSearch() {
    Stop();
}

void BookSearch::Stop() {
    if (channel_)
        channel_->Close();
    channel_.reset();
    running_ = false;
}

void BookSearch::Start(BookSearchRequest request) {
    Stop();
    channel_ = std::make_shared<Channel>();
    channel_->owner = this;
    running_ = true;
    QThreadPool::globalInstance()->start([channel = channel_, request = std::move(request)] {
        BookSearchIndex index;
        Coverage coverage;
        if (index.Open(request.indexPath)) {
            coverage = CatchIndexUp(request, index, channel->stopped);
            const std::string folded = Fold().Query(request.words);
            std::vector<BookSearchHit> batch;
            QElapsedTimer sinceSent;
            sinceSent.start();
            const auto send = [&] {
                if (batch.empty())
                    return;
                channel->Post(
                    [hits = std::move(batch)](BookSearch& owner) { emit owner.Found(hits); });
                batch.clear();
                sinceSent.restart();
            };
            // One result a chapter, whatever the index holds for it.
            std::set<int> seen;
            (void)index.Find(IndexKeyOf(request.book), folded, [&](IndexMatch&& match) {
                if (channel->stopped)
                    return false;
                if (!seen.insert(match.index).second)
                    return true;
                if (std::optional<BookSearchHit> hit =
                        HitIn(match.index, match.title, match.body, folded))
                    batch.push_back(std::move(*hit));
                if (batch.size() >= kBatchHits || sinceSent.elapsed() >= kBatchMs)
                    send();
                return true;
            });
            send();
        }
        channel->Post([coverage](BookSearch& owner) {
            owner.running_ = false;
            emit owner.Finished(coverage.searched, coverage.total);
        });
    });
}

} // namespace veltrane
