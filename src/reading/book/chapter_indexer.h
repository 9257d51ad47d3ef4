#pragma once
// Puts chapters into the search index as they are stored, off the window's thread: the window
// hands each chapter over and goes on; one worker makes their words and writes them in batches,
// with its own connection to the index. A chapter indexed here carries no replacement rules; a
// search made while rules cover the book makes its words again with them.

#include "reading/preferences/replacement_rules.h"
#include "reading/site/chapter_cut.h"

#include <QThreadPool>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace veltrane {

class ChapterIndexer {
public:
    explicit ChapterIndexer(std::string indexPath);
    // Waits for the chapters handed over: they are few, and losing them costs a search later.
    ~ChapterIndexer();
    ChapterIndexer(const ChapterIndexer&) = delete;
    ChapterIndexer& operator=(const ChapterIndexer&) = delete;

    // `indexes` are the catalogue rows that hold this chapter.
    void Add(const BookKey& book, const std::vector<int>& indexes, ChapterText chapter);
    // Returns once everything handed over is in the index (for the tools and the tests).
    void WaitForDone();

private:
    struct Pending {
        BookKey book;
        std::vector<int> indexes;
        ChapterText chapter;
    };
    struct Worker;
    void Drain();

    std::string indexPath_;
    std::mutex mutex_;
    std::vector<Pending> pending_;
    bool draining_ = false;
    std::unique_ptr<Worker> worker_; // used on the pool's one thread only
    QThreadPool pool_;
};

} // namespace veltrane
