/*
 * Runs the shelf's update check and the update download from the command line. Each command starts
 * the reader's asynchronous shelf objects and blocks on a local QEventLoop until they signal that
 * they are done. Both commands first read the shelf and its site profiles through ReadShelf, then
 * open the book store file. A missing database file gives kExitUsage, and a store that cannot be
 * opened gives kExitFailed. Text fields arrive as GB18030 Text and are converted to UTF-8 only
 * when they are printed.
 */
#include "update_commands.h"

#include "book_cli.h"
#include "download_command.h"
#include "reading/shelf/book_download.h"
#include "reading/shelf/shelf_entry.h"
#include "reading/shelf/shelf_update_check.h"
#include "reading/shelf/shelf_update_news.h"
#include "reading/shelf/shelved_books.h"
#include "store/book_store.h"
#include "store/database_files.h"
#include "store/record_set_store.h"
#include "text/codepage.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <ctime>
#include <filesystem>
#include <functional>

namespace veltrane::book {
namespace {

// Every Text that is printed or put into JSON passes through here, so the output is UTF-8 whatever
// the stored encoding.
std::string Utf8(const Text& t) {
    return Gb18030ToUtf8(t);
}

QString QUtf8(const Text& t) {
    return QString::fromStdString(Utf8(t));
}

// Only a regular file counts, so a directory of that name is reported as missing.
bool FileIn(const std::string& directory, const char* file, std::ostream& err) {
    if (std::filesystem::is_regular_file(directory + "/" + file))
        return true;
    err << "veltrane-book: no " << file << " in " << directory << "\n";
    return false;
}

// Both files are checked before reading, so a missing one gets a message naming it; errors met
// while reading are printed to err with the tool's prefix.
std::optional<ShelfWithProfiles> ReadShelf(const std::string& directory, std::ostream& err) {
    if (!FileIn(directory, kReaderDatabaseFile, err) || !FileIn(directory, kSiteDatabaseFile, err))
        return std::nullopt;
    return ReadShelfWithProfiles(
        directory, [&err](const Text& e) { err << "veltrane-book: " << Utf8(e) << "\n"; });
}

// ShelfNewsText is given a check that holds only the outcome, so its wording depends on nothing
// else in `check`; the detail, when there is one, follows in parentheses.
std::string Reason(const ShelfCheck& check) {
    ShelfCheck outcomeOnly;
    outcomeOnly.outcome = check.outcome;
    const std::string outcome = Utf8(ShelfNewsText(outcomeOnly));
    return check.detail.empty() ? outcome : outcome + " (" + check.detail + ")";
}

// Prints one tab-separated line per book; the fewer and renamed columns appear only when they are
// positive, so lines for checked books can differ in column count.
void PrintLine(const ShelfCheck& check, std::ostream& out) {
    out << Utf8(check.siteName) << "\t" << Utf8(check.bookName) << "\t";
    if (check.outcome != CheckOutcome::Checked) {
        out << "cannot be checked: " << Reason(check) << "\n";
        return;
    }
    out << check.newChapters << " new\t" << check.placeholders << " placeholders\t"
        << Utf8(check.newestTitle);
    if (check.lostChapters > 0)
        out << "\t" << check.lostChapters << " fewer than before";
    if (check.renamed > 0)
        out << "\t" << check.renamed << " renamed";
    out << "\n";
}

// Unlike the text line, every key is present even for an unchecked book, and "reason" is added
// only then, so a JSON reader gets a fixed set of fields.
QJsonObject JsonOf(const ShelfCheck& check) {
    QJsonObject o{{"site", QUtf8(check.siteName)},
                  {"book", QUtf8(check.bookName)},
                  {"checked", check.outcome == CheckOutcome::Checked},
                  {"new", check.newChapters},
                  {"placeholders", check.placeholders},
                  {"newest", QUtf8(check.newestTitle)},
                  {"fewer", check.lostChapters},
                  {"renamed", check.renamed}};
    if (check.outcome != CheckOutcome::Checked)
        o.insert("reason", QString::fromStdString(Reason(check)));
    return o;
}

} // namespace

int RunCheckUpdates(const std::string& dataDirectory, bool json, std::ostream& out,
                    std::ostream& err) {
    const std::optional<ShelfWithProfiles> shelf = ReadShelf(dataDirectory, err);
    if (!shelf)
        return kExitUsage;
    ShelfUpdateStore updates;
    BookStore copies;
    const std::string file = dataDirectory + "/" + kBookStoreFile;
    // Both stores open the same file, and the second is tried only if the first succeeded, so
    // IsOpen tells which one failed and whose error to print.
    if (!updates.Open(file) || !copies.Open(file)) {
        err << "veltrane-book: " << file << " cannot be opened: "
            << (updates.IsOpen() ? copies.LastError() : updates.LastError()) << "\n";
        return kExitFailed;
    }
    std::vector<ShelvedBook> books;
    for (const ShelfEntry& entry : shelf->entries)
        books.push_back(ShelvedBookOf(entry));
    // The check asks for profiles by site name; a site with no profile gets nullopt.
    UpdateCheck check(updates, &copies, [&](const Text& site) -> std::optional<SiteProfile> {
        const auto it = shelf->profiles.find(site);
        return it == shelf->profiles.end() ? std::nullopt : std::optional(it->second);
    });
    // Results arrive per book in whatever order the sites answer. Keying them by site and book
    // lets the report follow shelf order, and two entries with the same pair share one result.
    std::map<std::pair<Text, Text>, ShelfCheck> checked;
    QEventLoop loop;
    QObject::connect(&check, &UpdateCheck::BookChecked, [&](const ShelfCheck& c) {
        checked[{c.siteName, c.bookName}] = c;
    });
    QObject::connect(&check, &UpdateCheck::Finished, &loop, &QEventLoop::quit);
    check.Start(books);
    // An empty shelf has nothing to wait for, so the loop is not entered.
    if (!books.empty())
        loop.exec();
    (void)updates.SetLastShelfCheck(static_cast<long long>(std::time(nullptr)));

    // In shelf order, whatever order the sites answered in.
    bool allChecked = true;
    QJsonArray array;
    for (const ShelvedBook& book : books) {
        const ShelfCheck& c = checked[{book.siteName, book.bookName}];
        allChecked = allChecked && c.outcome == CheckOutcome::Checked;
        if (json)
            array.append(JsonOf(c));
        else
            PrintLine(c, out);
    }
    if (json)
        out << QJsonDocument(array).toJson(QJsonDocument::Indented).toStdString();
    // A single book that could not be checked makes the whole run kExitFailed, even though every
    // line was printed.
    return allChecked ? kExitOk : kExitFailed;
}

int RunUpdate(const std::string& dataDirectory, const std::optional<std::string>& bookName,
              std::ostream& out, std::ostream& err) {
    const std::optional<ShelfWithProfiles> shelf = ReadShelf(dataDirectory, err);
    if (!shelf)
        return kExitUsage;
    BookStore store;
    if (!store.Open(dataDirectory + "/" + kBookStoreFile)) {
        err << "veltrane-book: books.db cannot be opened: " << store.LastError() << "\n";
        return kExitFailed;
    }
    // With a name, every entry whose UTF-8 name matches is chosen, with or without a stored copy,
    // so the same title on two sites updates both; without a name, only entries with a copy in
    // books.db are chosen.
    std::vector<const ShelfEntry*> chosen;
    for (const ShelfEntry& entry : shelf->entries) {
        const bool named = bookName && Utf8(entry.bookName) == *bookName;
        if (named || (!bookName && store.LoadBook(entry.siteName, entry.bookName)))
            chosen.push_back(&entry);
    }
    if (bookName && chosen.empty()) {
        err << "veltrane-book: no book called " << *bookName << " on the shelf\n";
        return kExitUsage;
    }
    // Without a name, an empty choice is not an error: nothing is downloaded and the result stays
    // kExitOk. A failing book sets kExitFailed, but the loop goes on to the rest.
    int status = kExitOk;
    for (const ShelfEntry* entry : chosen) {
        const auto profile = shelf->profiles.find(entry->siteName);
        if (profile == shelf->profiles.end()) {
            err << "veltrane-book: 《" << Utf8(entry->bookName) << "》: sk.mdb has no site called "
                << Utf8(entry->siteName) << "\n";
            status = kExitFailed;
            continue;
        }
        // Each download runs its own event loop until Finished; `end` starts as Cancelled and is
        // replaced by whatever Finished reports.
        BookDownload download(store, {profile->second, entry->bookId, entry->bookSubId,
                                      entry->bookName, entry->author});
        QEventLoop loop;
        DownloadEnd end = DownloadEnd::Cancelled;
        QObject::connect(&download, &BookDownload::Finished, [&](DownloadEnd finished) {
            end = finished;
            loop.quit();
        });
        download.Start();
        loop.exec();
        const std::string name = Utf8(entry->bookName);
        // As `download` says it: a shrunk catalogue is named, a cut one fails the book.
        const bool cut =
            end != DownloadEnd::Cancelled && ReportCatalogueDoubts(download.Doubts(), name, err);
        // Success needs a Complete ending and no cut catalogue.
        if (end == DownloadEnd::Complete && !cut) {
            // What this run stored: another update of the same book may have stored the rest
            // while this one waited for the book's claim.
            out << "更新完成 《" << name << "》 " << download.Total() << " 章，新存 "
                << download.NewlyStored() << " 章\n";
            continue;
        }
        status = kExitFailed;
        if (end == DownloadEnd::Complete) // cut: said above, as `download` says it
            continue;
        // Any ending other than ChaptersFailed and NoCatalogue is reported with the store's last
        // error.
        if (end == DownloadEnd::ChaptersFailed)
            err << "veltrane-book: 《" << name << "》 " << download.FailedChapters().size()
                << " of " << download.Total() << " chapters failed\n";
        else if (end == DownloadEnd::NoCatalogue)
            err << "veltrane-book: the chapter list of 《" << name << "》 could not be read\n";
        else
            err << "veltrane-book: books.db could not be written: " << store.LastError() << "\n";
    }
    return status;
}

} // namespace veltrane::book
