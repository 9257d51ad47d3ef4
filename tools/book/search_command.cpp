/*
 * Runs the search command. It loads every site profile of sk.mdb, searches them all for the
 * keyword through SearchEverySite, and ranks the merged books against the keyword. Each merged
 * book lists the sites that have it, and each site's outcome (found, nothing, failed or timed out)
 * is reported beside the books. Output is either one indented JSON document or tab-separated
 * lines. The exit code depends only on whether any merged book came out.
 */
#include "search_command.h"

#include "book_cli.h"
#include "reading/search/all_sites_requests.h"
#include "store/database_files.h"
#include "store/record_set_store.h"
#include "text/codepage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>

namespace veltrane::book {
namespace {

// Converts site Text to a QString for the JSON values.
QString Q(const Text& t) {
    return TextToQString(t);
}

const char* KindWord(SiteSearchOutcome::Kind kind) {
    switch (kind) {
    case SiteSearchOutcome::Kind::Found:
        return "found";
    case SiteSearchOutcome::Kind::Nothing:
        return "nothing";
    case SiteSearchOutcome::Kind::Failed:
        return "failed";
    case SiteSearchOutcome::Kind::TimedOut:
        return "timed out";
    }
    // Reached only for a value outside the four kinds, which then prints an empty word.
    return "";
}

void PrintJson(const SearchCommand& command, const EverySiteFound& found,
               const std::vector<MergedBook>& books, std::ostream& out) {
    QJsonArray bookList;
    for (const MergedBook& book : books) {
        QJsonArray sources;
        for (const FoundBook& source : book.sources)
            sources.append(QJsonObject{
                {"site", Q(source.siteName)}, {"id", Q(source.id)}, {"subId", Q(source.subId)}});
        // A merged book's name and author are taken from its first source.
        bookList.append(QJsonObject{{"name", Q(book.First().name)},
                                    {"author", Q(book.First().author)},
                                    {"sites", sources}});
    }
    QJsonArray sites;
    for (const SiteSearchOutcome& outcome : found.outcomes)
        sites.append(QJsonObject{{"site", Q(outcome.siteName)},
                                 {"outcome", KindWord(outcome.kind)},
                                 {"books", outcome.books},
                                 {"cut", outcome.cut},
                                 {"reason", QString::fromStdString(outcome.reason)}});
    const QJsonObject report{
        {"keyword", Q(command.keyword)}, {"books", bookList}, {"sites", sites}};
    // Indented output, since the whole report is a single document rather than one line per item.
    out << QJsonDocument(report).toJson(QJsonDocument::Indented).toStdString();
}

// One line per book (name, author, the sites that have it), then one per site and its outcome.
void PrintText(const EverySiteFound& found, const std::vector<MergedBook>& books,
               std::ostream& out) {
    for (const MergedBook& book : books) {
        out << Gb18030ToUtf8(book.First().name) << "\t" << Gb18030ToUtf8(book.First().author)
            << "\t";
        for (std::size_t i = 0; i < book.sources.size(); ++i)
            out << (i ? ", " : "") << Gb18030ToUtf8(book.sources[i].siteName);
        out << "\n";
    }
    // The "--" line separates the book lines from the site lines.
    out << "--\n";
    for (const SiteSearchOutcome& outcome : found.outcomes)
        out << Gb18030ToUtf8(outcome.siteName) << "\t" << OutcomeWords(outcome) << "\n";
}

} // namespace

int RunSearch(const SearchCommand& command, std::ostream& out, std::ostream& err) {
    const std::string siteFile = command.dataDirectory + "/" + kSiteDatabaseFile;
    if (!std::filesystem::is_regular_file(siteFile)) {
        err << "veltrane-book: no " << kSiteDatabaseFile << " in " << command.dataDirectory << "\n";
        return kExitUsage;
    }
    RecordSetStore siteStore(
        [&err](const Text& e) { err << "veltrane-book: " << Gb18030ToUtf8(e) << "\n"; });
    siteStore.Connect(siteFile);
    const EverySiteFound found = SearchEverySite(EverySiteProfile(siteStore), command.keyword);
    // Ranking uses the same keyword the sites were searched with.
    const std::vector<MergedBook> books = found.books.Ranked(command.keyword);
    if (command.json)
        PrintJson(command, found, books, out);
    else
        PrintText(found, books, out);
    // Failed sites alone do not change the exit code when some book was found, and a search that
    // found nothing exits 1 whether the sites failed or answered.
    return books.empty() ? kExitFailed : kExitOk;
}

} // namespace veltrane::book
