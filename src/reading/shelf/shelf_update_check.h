#pragma once
// Checking the shelf for new chapters. Each shelved book's catalogue is read again with its
// site's profile and the catalogue code the reader opens books with (paged catalogues,
// newest-first lists, markers); the chapters after the bookmark are counted, and the newest ones
// not yet known to be real are read to tell placeholders apart. Requests go through one
// MultiFetcher per site, at most kCheckRequestsPerSite at once and at the site's pace, on the
// calling thread's event loop: the window never waits. Each book's outcome and catalogue go to
// books.db (shelf_update_store.h); a book that cannot be checked keeps what was known of it, and
// neither its stored chapters nor its bookmark change.

#include "reading/site/catalogue_cut.h"
#include "reading/site/site_profile.h"
#include "store/shelf_update_store.h"
#include "text/text.h"
#include "web/http_rules.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace veltrane {

class BookStore;
class MultiFetcher;
struct ShelfEntry;

// Requests to one site at once during a check, unless its profile's 最大并发 says otherwise.
inline constexpr int kCheckRequestsPerSite = 2;
// Chapters after the bookmark read per book to tell placeholders, newest first.
inline constexpr int kPlaceholderReadsPerBook = 3;

struct ShelvedBook {
    Text siteName;
    Text bookName;
    Text bookId;
    Text bookSubId;
    int bookmark = 0; // index of the chapter last shown; -1 when none was, and every chapter is new
};
[[nodiscard]] ShelvedBook ShelvedBookOf(const ShelfEntry& entry);

// The catalogue read now, each chapter keeping what was known of it while its address and title
// stay.
[[nodiscard]] std::vector<KnownChapter> KnownChapters(const ChapterCatalogue& catalogue,
                                                      const std::vector<KnownChapter>& before);
// Sets the check's chapter, news and placeholder counts and newest title from the known
// catalogue: placeholders anywhere, and the chapters after `bookmark` that are not.
void CountKnownChapters(const std::vector<KnownChapter>& known, int bookmark, ShelfCheck& check);

// The profile of a site by its name; nothing when sk.mdb has none any more.
using ProfileLookup = std::function<std::optional<SiteProfile>(const Text& siteName)>;

class UpdateCheck : public QObject {
    Q_OBJECT
public:
    // `copies` (may be null) holds the downloaded books: for one of them every chapter the copy
    // lacks or holds as a placeholder is read, and a real one read is stored in the copy.
    UpdateCheck(ShelfUpdateStore& updates, BookStore* copies, ProfileLookup profiles,
                QObject* parent = nullptr,
                std::chrono::milliseconds stallTimeout = kDefaultHttpTimeout);
    ~UpdateCheck() override;

    // Checks the books from the event loop: BookChecked for each as it ends, then Finished.
    // Ignored while a check runs.
    void Start(std::vector<ShelvedBook> books);
    // Stops at once; the books checked so far keep their outcomes. No Finished.
    void Cancel();
    [[nodiscard]] bool Running() const { return running_; }

signals:
    void BookChecked(const veltrane::ShelfCheck& check);
    void Finished();

private:
    struct BookRun;

    MultiFetcher& FetcherFor(const SiteProfile& profile);
    void Begin(BookRun& run);
    void OnCatalogue(BookRun& run, bool ok, long status, const std::string& error);
    [[nodiscard]] std::vector<int> ChaptersToRead(BookRun& run);
    void ReadChapter(BookRun& run, int index);
    void Conclude(BookRun& run, CheckOutcome outcome, const std::string& detail = {});

    ShelfUpdateStore& updates_;
    BookStore* copies_;
    ProfileLookup profiles_;
    std::chrono::milliseconds stallTimeout_;
    std::map<Text, std::unique_ptr<MultiFetcher>> fetchers_; // by site name
    std::vector<std::unique_ptr<BookRun>> runs_;
    int remaining_ = 0;
    bool running_ = false;
};

} // namespace veltrane
