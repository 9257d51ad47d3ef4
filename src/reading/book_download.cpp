/*
 * Downloads one book into the store through an asynchronous fetcher. Start schedules
 * FetchCatalogue, which reads every catalogue page through FetchChain and saves the catalogue; the
 * stored copy then decides which chapters are queued. FetchMore keeps up to kMaxRequestsPerSite
 * chapter chains in flight, and OnChapter stores, requeues or marks each result as failed before
 * calling FetchMore again. End stops the work and emits Finished, either when the queue and the
 * in-flight count both drain or as soon as a store write fails.
 */
#include "reading/book_download.h"

#include "reading/chapter_cut.h"
#include "web/multi_fetch.h"

#include <QTimer>

#include <algorithm>
#include <ctime>
#include <utility>

namespace veltrane {

BookDownload::BookDownload(BookStore& store, BookToDownload book, QObject* parent,
                           std::chrono::milliseconds stallTimeout)
    : QObject(parent), store_(store), book_(std::move(book)),
      fetcher_(std::make_unique<MultiFetcher>(kMaxRequestsPerSite, stallTimeout)) {
    chapterListUrl_ =
        ExpandUrlTemplate(book_.profile.chapterListUrlTemplate, book_.bookId, book_.bookSubId);
    chapterUrlPrefix_ =
        ExpandUrlTemplate(book_.profile.chapterUrlPrefixTemplate, book_.bookId, book_.bookSubId);
    charset_ = UndeclaredPageCharset(book_.profile);
}

BookDownload::~BookDownload() = default;

void BookDownload::Start() {
    if (running_)
        return;
    running_ = true;
    // A restart clears the failures and try counts of the previous run.
    failed_.clear();
    tries_.clear();
    catalogueTries_ = 0;
    // The fetch is deferred to the event loop, so signals arrive only after Start returns. A
    // Cancel before the timer fires clears running_, and the fetch then never starts.
    QTimer::singleShot(0, this, [this] {
        if (running_)
            FetchCatalogue();
    });
}

void BookDownload::Cancel() {
    if (running_)
        End(DownloadEnd::Cancelled);
}

std::vector<int> BookDownload::FailedChapters() const {
    std::vector<int> failed = failed_;
    std::sort(failed.begin(), failed.end());
    return failed;
}

// Reads `url` and the pages that follow it, one after another: `add` takes each page and names
// the next ("" when the chain is complete). `done` gets false as soon as a page cannot be had; an
// empty page is what a failed fetch gives everywhere else, so it fails too.
void BookDownload::FetchChain(const Text& url, std::shared_ptr<PageAdder> add,
                              std::function<void(bool)> done) {
    fetcher_->Get(
        url,
        [this, add, done](const FetchOutcome& outcome) {
            if (!outcome.ok || outcome.page.empty())
                return done(false);
            // Each next page is requested from inside the previous page's callback, so a chain's
            // pages are read strictly one after another.
            const Text next = (*add)(outcome.page);
            if (next.empty())
                return done(true);
            FetchChain(next, add, done);
        },
        charset_);
}

// Read with the catalogue's own code: over every page of a split catalogue, in reading order.
void BookDownload::FetchCatalogue() {
    auto pages = std::make_shared<CataloguePages>(book_.profile, chapterListUrl_);
    auto add = std::make_shared<PageAdder>([pages](const Text& page) { return pages->Add(page); });
    FetchChain(chapterListUrl_, add, [this, pages](bool ok) {
        // Each catalogue failure restarts the whole chain with fresh pages. After kChapterTries
        // failures, OnCatalogue gets an empty list.
        if (ok || ++catalogueTries_ >= kChapterTries)
            OnCatalogue(ok ? pages->Catalogue().entries : std::vector<CatalogueEntry>());
        else
            FetchCatalogue();
    });
}

// The catalogue read now replaces the stored one; when it cannot be read, the stored one (from an
// earlier run) still tells which chapters are missing.
void BookDownload::OnCatalogue(const std::vector<CatalogueEntry>& entries) {
    if (!entries.empty()) {
        OfflineBook book;
        book.siteName = book_.profile.siteName;
        book.bookId = book_.bookId;
        book.bookSubId = book_.bookSubId;
        book.bookName = book_.bookName;
        book.author = book_.author;
        book.chapterListUrl = chapterListUrl_;
        book.chapterUrlPrefix = chapterUrlPrefix_;
        std::vector<Text> pages;
        for (std::size_t k = 0; k < entries.size(); ++k) {
            OfflineChapter chapter;
            chapter.index = static_cast<int>(k);
            chapter.title = entries[k].title;
            chapter.address = ChapterPageUrl(chapterListUrl_, chapterUrlPrefix_, entries[k].page);
            book.chapters.push_back(std::move(chapter));
            pages.push_back(entries[k].page);
        }
        if (!store_.SaveCatalogue(book, pages))
            return End(DownloadEnd::StoreFailed);
    }
    const std::optional<OfflineBook> stored =
        store_.LoadBook(book_.profile.siteName, book_.bookName);
    // With no catalogue read and nothing stored, the end is NoCatalogue. With a catalogue saved
    // but nothing loadable afterwards, it is StoreFailed.
    if (!stored || stored->chapters.empty())
        return End(entries.empty() ? DownloadEnd::NoCatalogue : DownloadEnd::StoreFailed);

    total_ = static_cast<int>(stored->chapters.size());
    stored_ = 0;
    // Chapters stored by an earlier run count toward stored_ and are not queued. For example, 10
    // chapters with 7 stored queue 3 and report 7 of 10.
    for (const OfflineChapter& chapter : stored->chapters) {
        if (chapter.stored) {
            ++stored_;
            continue;
        }
        addresses_[chapter.index] = chapter.address;
        queue_.push_back(chapter.index);
    }
    emit Progressed(stored_, total_);
    // A slot connected to Progressed may have cancelled the download in the meantime.
    if (running_)
        FetchMore();
}

void BookDownload::FetchMore() {
    while (inFlight_ < kMaxRequestsPerSite && !queue_.empty()) {
        const int index = queue_.front();
        queue_.pop_front();
        ++inFlight_;
        // Cut and cleaned by the display's own code, over every page of the chapter.
        auto pages = std::make_shared<ChapterPages>(book_.profile, addresses_[index]);
        auto add =
            std::make_shared<PageAdder>([pages](const Text& page) { return pages->Add(page); });
        FetchChain(pages->FirstUrl(), add,
                   [this, index, pages](bool ok) { OnChapter(index, ok, pages->Chapter()); });
    }
    // This is also reached when nothing was queued, so a book already stored in full ends Complete
    // at once.
    if (inFlight_ == 0 && queue_.empty())
        End(failed_.empty() ? DownloadEnd::Complete : DownloadEnd::ChaptersFailed);
}

void BookDownload::OnChapter(int index, bool ok, const ChapterText& chapter) {
    --inFlight_;
    if (ok) {
        if (!store_.StoreChapter(book_.profile.siteName, book_.bookName, index,
                                 {chapter.title, chapter.body},
                                 static_cast<long long>(std::time(nullptr))))
            return End(DownloadEnd::StoreFailed);
        // The address is dropped only once the chapter is stored. A retried chapter keeps its
        // address for its next request.
        addresses_.erase(index);
        ++stored_;
        emit Progressed(stored_, total_);
        if (!running_)
            return;
    } else if (++tries_[index] < kChapterTries) {
        queue_.push_back(index);
    } else {
        // This is reached only after kChapterTries failed attempts. With 3, the first two failures
        // requeue the chapter at the back and the third lands here.
        failed_.push_back(index);
        if (!store_.MarkChapterFailed(book_.profile.siteName, book_.bookName, index))
            return End(DownloadEnd::StoreFailed);
    }
    FetchMore();
}

void BookDownload::End(DownloadEnd end) {
    running_ = false;
    // Pending requests are cancelled and the queue emptied, so no further chapter is requested.
    // Chapters already stored stay in the store.
    fetcher_->CancelAll();
    queue_.clear();
    addresses_.clear();
    inFlight_ = 0;
    emit Finished(end);
}

} // namespace veltrane
