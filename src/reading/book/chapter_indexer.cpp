/*
 * Queues chapters under a mutex and has a one-thread pool turn them into index words in the
 * background. Add starts a drain task only when none is running. Drain creates its worker and
 * opens the index lazily, then repeatedly takes the whole queue, groups it by site and book name,
 * and writes one Put per book. While the index is not open, taken chapters are passed over, and
 * opening is tried again at the next drain.
 */
#include "reading/book/chapter_indexer.h"

#include "reading/book/chapter_words.h"
#include "store/book_search_index.h"
#include "text/script_conversion.h"

#include <map>
#include <utility>

namespace veltrane {

// Made on the worker when first needed: OpenCC's tables and the index connection load once.
struct ChapterIndexer::Worker {
    ScriptConverter fold{ScriptConversion::ToSimplified};
    BookSearchIndex index;
    bool opened = false;
};

ChapterIndexer::ChapterIndexer(std::string indexPath) : indexPath_(std::move(indexPath)) {
    pool_.setMaxThreadCount(1);
}

ChapterIndexer::~ChapterIndexer() {
    WaitForDone();
}

void ChapterIndexer::Add(const BookKey& book, const std::vector<int>& indexes,
                         ChapterText chapter) {
    const std::lock_guard lock(mutex_);
    pending_.push_back({book, indexes, std::move(chapter)});
    // A running drain loops until the queue is empty, so it will pick this chapter up.
    if (draining_)
        return;
    draining_ = true;
    pool_.start([this] { Drain(); });
}

void ChapterIndexer::WaitForDone() {
    pool_.waitForDone();
}

// Takes what was handed over so far, as one transaction per book, until nothing is left.
void ChapterIndexer::Drain() {
    if (!worker_)
        worker_ = std::make_unique<Worker>();
    if (!worker_->opened)
        worker_->opened = worker_->index.Open(indexPath_);
    for (;;) {
        std::vector<Pending> taken;
        {
            const std::lock_guard lock(mutex_);
            if (pending_.empty()) {
                // Cleared under the same lock that saw the queue empty, so any later Add starts a
                // new drain.
                draining_ = false;
                return;
            }
            taken.swap(pending_);
        }
        if (!worker_->opened)
            continue;
        std::map<std::pair<Text, Text>, std::pair<BookKey, std::vector<IndexedChapter>>> byBook;
        for (const Pending& p : taken) {
            auto& [book, chapters] = byBook[{p.book.siteName, p.book.bookName}];
            book = p.book;
            for (const int index : p.indexes)
                chapters.push_back(
                    ChapterWords(index, p.chapter, p.book, nullptr, worker_->fold, {}));
        }
        for (const auto& [names, entry] : byBook)
            (void)worker_->index.Put(IndexKeyOf(entry.first), entry.second);
    }
}

} // namespace veltrane
