#pragma once
// Downloading a whole book into books.db: the catalogue, then every chapter not stored yet, each
// cut by the chapter display's own code so the copy is what the display would show. Runs on the
// calling thread's event loop (the window's, or the command line's) and never waits on the
// network itself; at most kMaxRequestsPerSite requests are out at once. Each chapter is stored as
// it arrives, so a download cancelled, failed or killed goes on where it stopped.
//
// A chapter's text goes only into the rows of the address it was read from, and each address is
// read once however often the catalogue lists it. One download of a book runs at a time, across
// processes too: a second one waits for the first's claim (book_store_claim.h), then finds what
// the first stored. A page without the body's markers, or with an empty body, is a failed try.
// The copy never shrinks: the catalogue read is merged into the stored one (book_store_merge.h),
// and one that lost more than half the stored rows is not stored at all.

#include "reading/site/catalogue_cut.h"
#include "reading/site/site_profile.h"
#include "store/book_store.h"
#include "store/book_store_claim.h"
#include "text/text.h"
#include "web/http_rules.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace veltrane {

class ChapterPages;
class MultiFetcher;

// Requests to one site at the same time, so a download does not hammer it.
inline constexpr int kMaxRequestsPerSite = 4;
// A chapter is tried this often (the first try and two more) before it is listed as failed.
inline constexpr int kChapterTries = 3;

// How often a download waiting for another one of the same book looks again.
inline constexpr std::chrono::milliseconds kClaimRetry{200};

// What a download found wrong with the catalogue it read. The stored copy is kept either way.
struct CatalogueDoubts {
    bool cut = false;    // it ran on past kMaxCataloguePages: chapters beyond were not read
    bool shrunk = false; // it lost more than half the stored rows: the stored one was kept
    int readRows = 0;    // rows of the catalogue read
    int keptRows = 0;    // rows of the stored catalogue kept in its place (when shrunk)
};

struct BookToDownload {
    SiteProfile profile; // of the book's site
    Text bookId;
    Text bookSubId;
    Text bookName;
    Text author;
};

enum class DownloadEnd {
    Complete,       // every chapter is stored
    ChaptersFailed, // some chapters failed every try (FailedChapters)
    NoCatalogue,    // the chapter list could not be read and no copy of it is stored
    StoreFailed,    // books.db could not be written
    Cancelled,
};

class ChapterIndexer;

class BookDownload : public QObject {
    Q_OBJECT
public:
    BookDownload(BookStore& store, BookToDownload book, QObject* parent = nullptr,
                 std::chrono::milliseconds stallTimeout = kDefaultHttpTimeout);
    ~BookDownload() override;

    // Starts from the event loop; Progressed and Finished come from it later.
    void Start();
    // Stops at once: requests in flight are dropped, what is stored stays. Finished(Cancelled).
    void Cancel();

    [[nodiscard]] const BookToDownload& Book() const { return book_; }
    [[nodiscard]] int Stored() const { return stored_; }
    // The chapters this download stored itself: not those stored before it had the book's claim.
    [[nodiscard]] int NewlyStored() const { return stored_ - storedAtStart_; }
    [[nodiscard]] int Total() const { return total_; }
    [[nodiscard]] bool Running() const { return running_; }
    // Indices of the chapters that failed every try, in catalogue order.
    [[nodiscard]] std::vector<int> FailedChapters() const;
    // Each chapter stored is handed to `indexer` for the search inside the book; null: none.
    void SetIndexer(ChapterIndexer* indexer) { indexer_ = indexer; }
    // Known once the first Progressed is out.
    [[nodiscard]] const CatalogueDoubts& Doubts() const { return doubts_; }

signals:
    void Progressed(int stored, int total);
    void Finished(veltrane::DownloadEnd end);

private:
    using PageAdder = std::function<Text(const Text& page)>;

    void FetchChain(const Text& url, std::shared_ptr<PageAdder> add,
                    std::function<void(bool)> done);
    void TakeClaim();
    void FetchCatalogue();
    void OnCatalogue(const std::vector<CatalogueEntry>& entries);
    [[nodiscard]] bool KeepsStoredCatalogue(std::size_t readRows);
    [[nodiscard]] bool SaveCatalogue(const std::vector<CatalogueEntry>& entries);
    [[nodiscard]] std::set<Text> PlaceholderAddresses() const;
    void QueueMissing();
    void FetchMore();
    void OnChapter(Text address, bool ok, const ChapterPages& pages);
    void End(DownloadEnd end);

    BookStore& store_;
    ChapterIndexer* indexer_ = nullptr;
    BookToDownload book_;
    std::unique_ptr<MultiFetcher> fetcher_;
    Text chapterListUrl_;
    Text chapterUrlPrefix_;
    std::string charset_; // of pages that declare none
    BookClaim claim_;
    QTimer claimRetry_;
    std::map<Text, std::vector<int>> rows_; // addresses still to read, with their chapters
    std::map<Text, int> lacking_;           // chapters at each address that have no text yet
    std::deque<Text> queue_;                // addresses waiting for a request
    std::map<Text, int> tries_;
    std::vector<int> failed_;
    CatalogueDoubts doubts_;
    int catalogueTries_ = 0;
    int inFlight_ = 0;
    int stored_ = 0;
    int storedAtStart_ = 0; // stored_ when the catalogue was read, under the claim
    int total_ = 0;
    bool running_ = false;
};

} // namespace veltrane
