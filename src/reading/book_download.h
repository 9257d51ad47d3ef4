#pragma once
// Downloading a whole book into books.db: the catalogue, then every chapter not stored yet, each
// cut by the chapter display's own code so the copy is what the display would show. Runs on the
// calling thread's event loop (the window's, or the command line's) and never waits on the
// network itself; at most kMaxRequestsPerSite requests are out at once. Each chapter is stored as
// it arrives, so a download cancelled, failed or killed goes on where it stopped.

#include "library/book_store.h"
#include "reading/catalogue_cut.h"
#include "reading/site_profile.h"
#include "web/text.h"

#include <QObject>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace veltrane {

class MultiFetcher;
struct ChapterText;

// Requests to one site at the same time, so a download does not hammer it.
inline constexpr int kMaxRequestsPerSite = 4;
// A chapter is tried this often (the first try and two more) before it is listed as failed.
inline constexpr int kChapterTries = 3;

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

class BookDownload : public QObject {
    Q_OBJECT
public:
    BookDownload(BookStore& store, BookToDownload book, QObject* parent = nullptr,
                 std::chrono::milliseconds stallTimeout = std::chrono::seconds(18));
    ~BookDownload() override;

    // Starts from the event loop; Progressed and Finished come from it later.
    void Start();
    // Stops at once: requests in flight are dropped, what is stored stays. Finished(Cancelled).
    void Cancel();

    [[nodiscard]] const BookToDownload& Book() const { return book_; }
    [[nodiscard]] int Stored() const { return stored_; }
    [[nodiscard]] int Total() const { return total_; }
    [[nodiscard]] bool Running() const { return running_; }
    // Indices of the chapters that failed every try, in catalogue order.
    [[nodiscard]] std::vector<int> FailedChapters() const;

signals:
    void Progressed(int stored, int total);
    void Finished(veltrane::DownloadEnd end);

private:
    using PageAdder = std::function<Text(const Text& page)>;

    void FetchChain(const Text& url, std::shared_ptr<PageAdder> add,
                    std::function<void(bool)> done);
    void FetchCatalogue();
    void OnCatalogue(const std::vector<CatalogueEntry>& entries);
    void FetchMore();
    void OnChapter(int index, bool ok, const ChapterText& chapter);
    void End(DownloadEnd end);

    BookStore& store_;
    BookToDownload book_;
    std::unique_ptr<MultiFetcher> fetcher_;
    Text chapterListUrl_;
    Text chapterUrlPrefix_;
    std::string charset_;           // of pages that declare none
    std::map<int, Text> addresses_; // of the chapters still to store
    std::deque<int> queue_;         // chapters waiting for a request
    std::map<int, int> tries_;
    std::vector<int> failed_;
    int catalogueTries_ = 0;
    int inFlight_ = 0;
    int stored_ = 0;
    int total_ = 0;
    bool running_ = false;
};

} // namespace veltrane
