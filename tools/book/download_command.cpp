/*
 * Runs the download command. It reads the named site's profile from sk.mdb, searches that site for
 * the keyword, picks the chosen result and downloads it into books.db, while a local QEventLoop
 * waits for the download's Finished signal. SiteFailureWatch hooks the HTTP fetch observer for the
 * span of the search, so a search that returns no rows can be blamed on the first request that got
 * no page. Report turns the DownloadEnd value into output and an exit code: it names failed
 * chapters by their stored titles and adds the last failed fetch. ReportCatalogueDoubts is shared
 * with update.
 */
#include "download_command.h"

#include "book_cli.h"
#include "reading/search/one_site_search.h"
#include "reading/shelf/book_download.h"
#include "reading/site/site_profile.h"
#include "store/book_store.h"
#include "store/database_files.h"
#include "store/record_set_store.h"
#include "text/codepage.h"
#include "web/http_fetch.h"
#include "web/multi_fetch.h"

#include <QEventLoop>

#include <filesystem>
#include <optional>

namespace veltrane::book {
namespace {

// Turns the site's GB18030 Text into UTF-8 for the tool's streams.
std::string Utf8(const Text& t) {
    return Gb18030ToUtf8(t);
}

// The first request of a search that the site did not answer with a page, if any.
class SiteFailureWatch {
public:
    SiteFailureWatch() {
        // The observer is set here and cleared in the destructor, so the watch covers exactly the
        // object's lifetime. Copying is deleted because the lambda captures this.
        SetHttpFetchObserver([this](const HttpFetchRecord& fetch) {
            // A page means no error and a 2xx status, so a 404 and a transport error both count as
            // failures.
            const bool page = fetch.error.empty() && fetch.status >= 200 && fetch.status < 300;
            // Only the first failure is kept. The copy takes url, method, status, error and
            // elapsed and leaves the other fields empty.
            if (!page && !failed)
                failed = HttpFetchRecord{fetch.url,     fetch.method, fetch.status, {}, fetch.error,
                                         fetch.elapsed, {},           {},           {}, {}};
        });
    }
    ~SiteFailureWatch() { SetHttpFetchObserver({}); }
    SiteFailureWatch(const SiteFailureWatch&) = delete;
    SiteFailureWatch& operator=(const SiteFailureWatch&) = delete;

    std::optional<HttpFetchRecord> failed;
};

std::string FailureReason(const HttpFetchRecord& fetch) {
    // Status 0 means no HTTP answer arrived, so the transport error, or "no answer" when there is
    // none, is the whole reason. For example, status 503 with error "timeout" gives "HTTP 503,
    // timeout".
    if (fetch.status == 0)
        return fetch.error.empty() ? "no answer" : fetch.error;
    const std::string status = "HTTP " + std::to_string(fetch.status);
    return fetch.error.empty() ? status : status + ", " + fetch.error;
}

// The search the reader runs; the chosen result as a book to download.
std::optional<BookToDownload> FindBook(const DownloadCommand& command, const SiteProfile& profile,
                                       std::ostream& err) {
    SearchResults found;
    // An empty keyword still falls through to found.Book on empty results, so both the reader's
    // message and the missing-result line are printed.
    if (command.keyword.empty()) {
        err << "veltrane-book: the reader says: " << Utf8(MissingBookNameMessage()) << "\n";
    } else {
        SiteFailureWatch watch;
        found = SearchSite(profile, command.keyword);
        // The reader then asks to check the book name; the site's failure is the reason to
        // give.
        if (watch.failed && found.rows.empty()) {
            err << "veltrane-book: the site did not answer the search: "
                << FailureReason(*watch.failed) << " (" << Utf8(watch.failed->url) << ")\n";
            return std::nullopt;
        }
        if (!found.FoundAny())
            err << "veltrane-book: the reader says: " << Utf8(NoBookFoundMessage()) << "\n";
    }
    // command.book is 1-based, so --book 1 asks for row 0. Book gives nothing when the row does
    // not exist or lacks an id or sub-id.
    const std::optional<FoundBook> book = found.Book(command.book - 1);
    if (!book) {
        err << "veltrane-book: the search found no result " << command.book
            << " with both a book id and a sub-id\n";
        return std::nullopt;
    }
    return BookToDownload{profile, book->id, book->subId, book->name, book->author};
}

// ": the last failure: <why> (<address>)", or "" when no request failed.
std::string LastFailure() {
    const std::optional<FailedFetch> failed = LastFailedFetch();
    return failed ? ": the last failure: " + failed->error + " (" + Utf8(failed->url) + ")" : "";
}

int Report(DownloadEnd end, const BookDownload& download, const BookStore& store, std::ostream& out,
           std::ostream& err) {
    const std::string name = Utf8(download.Book().bookName);
    // Catalogue doubts are reported for every end but Cancelled, and a cut catalogue turns an
    // otherwise complete download into exit 1.
    const bool cut =
        end != DownloadEnd::Cancelled && ReportCatalogueDoubts(download.Doubts(), name, err);
    switch (end) {
    case DownloadEnd::Complete:
        if (cut)
            return kExitFailed;
        out << "下载完成 《" << name << "》 " << download.Total() << " 章\n";
        return kExitOk;
    case DownloadEnd::ChaptersFailed: {
        // The stored book is loaded only to name the failed chapters. With no stored book, or an
        // index past its chapter list, the title is left empty.
        const std::optional<OfflineBook> book =
            store.LoadBook(download.Book().profile.siteName, download.Book().bookName);
        for (int index : download.FailedChapters()) {
            const bool known = book && index < static_cast<int>(book->chapters.size());
            // Chapter indexes are 0-based and printed 1-based.
            err << "veltrane-book: chapter " << index + 1 << " failed: "
                << (known ? Utf8(book->chapters[static_cast<std::size_t>(index)].title) : "")
                << "\n";
        }
        err << "veltrane-book: " << download.FailedChapters().size() << " of " << download.Total()
            << " chapters failed" << LastFailure() << "; run the download again to retry them\n";
        return kExitFailed;
    }
    case DownloadEnd::NoCatalogue:
        err << "veltrane-book: the chapter list of 《" << name << "》 could not be read"
            << LastFailure() << "\n";
        return kExitFailed;
    case DownloadEnd::StoreFailed:
        err << "veltrane-book: books.db could not be written: " << store.LastError() << "\n";
        return kExitFailed;
    // Cancelled leaves the switch for the final return, which gives kExitFailed like every case
    // but a complete, uncut download.
    case DownloadEnd::Cancelled:
        break;
    }
    return kExitFailed;
}

} // namespace

// A catalogue kept in place of a shrunken one leaves the copy whole; a cut one does not.
bool ReportCatalogueDoubts(const CatalogueDoubts& doubts, const std::string& name,
                           std::ostream& err) {
    // A shrunk catalogue is only a warning, since the stored list was kept; it does not affect the
    // return value.
    if (doubts.shrunk)
        err << "veltrane-book: 目录异常 《" << name << "》 新目录仅 " << doubts.readRows
            << " 章，沿用已存目录 " << doubts.keptRows << " 章\n";
    if (doubts.cut)
        err << "veltrane-book: 目录不全 《" << name << "》 目录超过 " << kMaxCataloguePages
            << " 页，之后的章节未下载\n";
    return doubts.cut;
}

int RunDownload(const DownloadCommand& command, std::ostream& out, std::ostream& err) {
    // A missing sk.mdb or an unknown site name is a usage error (2), checked before any network
    // work.
    const std::string siteFile = command.dataDirectory + "/" + kSiteDatabaseFile;
    if (!std::filesystem::is_regular_file(siteFile)) {
        err << "veltrane-book: no " << kSiteDatabaseFile << " in " << command.dataDirectory << "\n";
        return kExitUsage;
    }
    // Errors from the record set store are written to err as they happen, converted to UTF-8.
    RecordSetStore siteStore(
        [&err](const Text& e) { err << "veltrane-book: " << Utf8(e) << "\n"; });
    siteStore.Connect(siteFile);
    const SiteProfile profile = FindSiteProfile(siteStore, command.siteName);
    // An empty site name in the returned profile is how a missing site shows.
    if (profile.siteName.empty()) {
        err << "veltrane-book: no site called " << Utf8(command.siteName) << " in " << siteFile
            << "\n";
        return kExitUsage;
    }
    const std::optional<BookToDownload> book = FindBook(command, profile, err);
    if (!book)
        return kExitFailed;

    BookStore store;
    if (!store.Open(command.dataDirectory + "/" + kBookStoreFile)) {
        err << "veltrane-book: books.db cannot be opened: " << store.LastError() << "\n";
        return kExitFailed;
    }
    BookDownload download(store, *book);
    QEventLoop loop;
    // end starts as Cancelled, so a loop that ends without a Finished signal is reported as
    // cancelled.
    DownloadEnd end = DownloadEnd::Cancelled;
    // std::endl flushes each progress line so it shows while the loop is still running.
    QObject::connect(&download, &BookDownload::Progressed, [&](int stored, int total) {
        out << "下载中 《" << Utf8(book->bookName) << "》 " << stored << "/" << total << std::endl;
    });
    // Both connections are made before Start, so a signal emitted during Start is not missed.
    QObject::connect(&download, &BookDownload::Finished, [&](DownloadEnd finished) {
        end = finished;
        loop.quit();
    });
    download.Start();
    loop.exec();
    return Report(end, download, store, out, err);
}

} // namespace veltrane::book
