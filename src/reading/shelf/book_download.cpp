#include "reading/shelf/book_download.h"

#include "reading/book/chapter_indexer.h"
#include "reading/shelf/placeholder_chapter.h"
#include "reading/site/chapter_cut.h"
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
    fetcher_->SetSitePace(SitePaceOf(book_.profile));
    chapterListUrl_ =
        ExpandUrlTemplate(book_.profile.chapterListUrlTemplate, book_.bookId, book_.bookSubId);
    chapterUrlPrefix_ =
        ExpandUrlTemplate(book_.profile.chapterUrlPrefixTemplate, book_.bookId, book_.bookSubId);
    charset_ = UndeclaredPageCharset(book_.profile);
    claimRetry_.setSingleShot(true);
    claimRetry_.setInterval(kClaimRetry);
    connect(&claimRetry_, &QTimer::timeout, this, &BookDownload::TakeClaim);
}

BookDownload::~BookDownload() = default;

void BookDownload::Start() {
    if (running_)
        return;
    running_ = true;
    failed_.clear();
    tries_.clear();
    doubts_ = {};
    catalogueTries_ = 0;
    QTimer::singleShot(0, this, [this] {
        if (running_)
            TakeClaim();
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

// Another download of the book, here or in another process, is waited for: it may be storing
// the rows of a catalogue other than the one this one would read.
void BookDownload::TakeClaim() {
    const std::string file = store_.FilePath();
    if (running_ && !file.empty() &&
        claim_.Claim(file, book_.profile.siteName, book_.bookName) == ClaimResult::Busy)
        return claimRetry_.start();
    if (running_)
        FetchCatalogue();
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
        doubts_.cut = ok && pages->CutAtPageLimit();
        if (ok || ++catalogueTries_ >= kChapterTries)
            OnCatalogue(ok ? pages->Catalogue().entries : std::vector<CatalogueEntry>());
        else
            FetchCatalogue();
    });
}

// The catalogue read is merged into the stored one; when it cannot be read, or lost more than
// half the stored rows, the stored one (from an earlier run) still tells which chapters are
// missing.
void BookDownload::OnCatalogue(const std::vector<CatalogueEntry>& entries) {
    doubts_.readRows = static_cast<int>(entries.size());
    if (!entries.empty() && !KeepsStoredCatalogue(entries.size()) && !SaveCatalogue(entries))
        return End(DownloadEnd::StoreFailed);
    QueueMissing();
    storedAtStart_ = stored_;
    if (total_ == 0)
        return End(entries.empty() ? DownloadEnd::NoCatalogue : DownloadEnd::StoreFailed);
    emit Progressed(stored_, total_);
    if (running_)
        FetchMore();
}

// A site that glitched (a catalogue cut short, an error page with a few links) must not take
// the stored chapters' places.
bool BookDownload::KeepsStoredCatalogue(std::size_t readRows) {
    int listed = 0;
    for (const BookStore::ChapterState& state :
         store_.ChapterStates(book_.profile.siteName, book_.bookName))
        listed += state.listed ? 1 : 0;
    doubts_.shrunk = readRows * 2 < static_cast<std::size_t>(listed);
    doubts_.keptRows = doubts_.shrunk ? listed : 0;
    return doubts_.shrunk;
}

bool BookDownload::SaveCatalogue(const std::vector<CatalogueEntry>& entries) {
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
    return store_.SaveCatalogue(book, pages);
}

// The addresses whose stored text is a placeholder page: asked for again until the real chapter
// replaces it.
std::set<Text> BookDownload::PlaceholderAddresses() const {
    std::set<Text> addresses;
    if (!KnowsPlaceholders(book_.profile))
        return addresses;
    if (const std::optional<OfflineBook> copy =
            store_.LoadBook(book_.profile.siteName, book_.bookName))
        for (const OfflineChapter& chapter : copy->chapters)
            if (chapter.stored && IsPlaceholderBody(book_.profile, chapter.body))
                addresses.insert(chapter.address);
    return addresses;
}

// Every listed chapter without the text of its present address, or with a placeholder's, one
// request per address.
void BookDownload::QueueMissing() {
    const std::vector<BookStore::ChapterState> states =
        store_.ChapterStates(book_.profile.siteName, book_.bookName);
    const std::set<Text> placeholders = PlaceholderAddresses();
    total_ = static_cast<int>(states.size());
    stored_ = 0;
    for (const BookStore::ChapterState& state : states) {
        stored_ += state.hasText ? 1 : 0;
        if ((state.current && !placeholders.contains(state.address)) || !state.listed)
            continue;
        const auto [at, first] = rows_.try_emplace(state.address);
        if (first)
            queue_.push_back(state.address);
        at->second.push_back(state.index);
        lacking_[state.address] += state.hasText ? 0 : 1;
    }
}

void BookDownload::FetchMore() {
    while (inFlight_ < kMaxRequestsPerSite && !queue_.empty()) {
        const Text address = queue_.front();
        queue_.pop_front();
        ++inFlight_;
        // Cut and cleaned by the display's own code, over every page of the chapter.
        auto pages = std::make_shared<ChapterPages>(book_.profile, address);
        auto add =
            std::make_shared<PageAdder>([pages](const Text& page) { return pages->Add(page); });
        FetchChain(pages->FirstUrl(), add,
                   [this, address, pages](bool ok) { OnChapter(address, ok, *pages); });
    }
    if (inFlight_ == 0 && queue_.empty())
        End(failed_.empty() ? DownloadEnd::Complete : DownloadEnd::ChaptersFailed);
}

void BookDownload::OnChapter(Text address, bool ok, const ChapterPages& pages) {
    --inFlight_;
    const ChapterText& chapter = pages.Chapter();
    if (ok && pages.BodyMarkersFound() && !chapter.body.empty()) {
        if (!store_.StoreChapter(book_.profile.siteName, book_.bookName, address,
                                 {chapter.title, chapter.body},
                                 static_cast<long long>(std::time(nullptr))))
            return End(DownloadEnd::StoreFailed);
        if (indexer_)
            indexer_->Add({book_.profile.siteName, book_.bookName}, rows_[address], chapter);
        stored_ += lacking_[address];
        rows_.erase(address);
        lacking_.erase(address);
        emit Progressed(stored_, total_);
        if (!running_)
            return;
    } else if (++tries_[address] < kChapterTries) {
        queue_.push_back(address);
    } else {
        const std::vector<int>& rows = rows_[address];
        failed_.insert(failed_.end(), rows.begin(), rows.end());
        if (!store_.MarkChapterFailed(book_.profile.siteName, book_.bookName, address))
            return End(DownloadEnd::StoreFailed);
    }
    FetchMore();
}

void BookDownload::End(DownloadEnd end) {
    running_ = false;
    fetcher_->CancelAll();
    claimRetry_.stop();
    claim_.Release();
    queue_.clear();
    rows_.clear();
    lacking_.clear();
    inFlight_ = 0;
    emit Finished(end);
}

} // namespace veltrane
