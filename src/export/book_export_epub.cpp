/*
 * Turns an offline book into an EPUB archive held in memory and then writes it out whole. A book
 * with no chapters is refused first; otherwise the entries are built and zipped, and only a
 * finished archive reaches ReplaceFileWhole. Titles, notes and every outcome message come from the
 * shared export texts, so the EPUB and text exports report alike.
 */
#include "export/book_export.h"
#include "export/book_export_texts.h"
#include "export/epub_documents.h"
#include "export/zip_writer.h"
#include "store/safe_file.h"
#include "text/codepage.h"

#include <QUuid>
#include <cstdio>
#include <ctime>

namespace veltrane {
namespace {

// Name-based identifiers under this namespace: exporting a book again gives the same one, so an
// e-reader sees a new export as the same book.
const QUuid kBookIdentifierNamespace("{6f1d3c52-8a0e-4b7f-9d21-5c4e8b7a3f90}");

std::string BookIdentifier(const OfflineBook& book) {
    // Site name, book id and sub-id are joined by newlines, so "ab" + "c" and "a" + "bc" give
    // different identifiers.
    const QByteArray name =
        QByteArray::fromStdString(book.siteName + '\n' + book.bookId + '\n' + book.bookSubId);
    return "urn:uuid:" + QUuid::createUuidV5(kBookIdentifierNamespace, name)
                             .toString(QUuid::WithoutBraces)
                             .toStdString();
}

std::string UtcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // The time is converted as UTC, so the stamp ends in Z whatever the local zone is.
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::vector<EpubChapterFile> ChapterFiles(const OfflineBook& book) {
    std::vector<EpubChapterFile> files;
    for (size_t i = 0; i < book.chapters.size(); ++i) {
        char id[24];
        // Numbered from 1 and padded to four digits: the first chapter is c0001 and its file
        // c0001.xhtml; past 9999 the number simply grows longer.
        std::snprintf(id, sizeof id, "c%04zu", i + 1);
        files.push_back({id, std::string(id) + ".xhtml", ChapterTitleLine(book.chapters[i])});
    }
    return files;
}

std::string ChapterDocument(const OfflineChapter& chapter, const std::string& title) {
    // A chapter that was never stored gets a note page under its title instead of an empty body.
    if (IsMissing(chapter))
        return EpubNoteDocument(title, MissingChapterNote(chapter));
    return EpubChapterDocument(title, Gb18030ToUtf8(chapter.body));
}

// The mimetype first and uncompressed, as readers identify an EPUB by its first bytes.
std::vector<ZipEntry> EpubEntries(const OfflineBook& book) {
    const EpubMetadata metadata{BookIdentifier(book), BookTitleLine(book), AuthorLine(book),
                                UtcNow()};
    const std::vector<EpubChapterFile> files = ChapterFiles(book);
    std::vector<ZipEntry> entries{
        {"mimetype", std::string(kEpubMimeType), true},
        {"META-INF/container.xml", EpubContainerDocument()},
        {std::string(kEpubPackagePath), EpubPackageDocument(metadata, files)},
        {"OEBPS/nav.xhtml", EpubNavDocument(metadata, files)},
        {"OEBPS/toc.ncx", EpubNcxDocument(metadata, files)},
    };
    // files[i] was built from book.chapters[i], so the two vectors line up by index.
    for (size_t i = 0; i < files.size(); ++i)
        entries.push_back(
            {"OEBPS/" + files[i].file, ChapterDocument(book.chapters[i], files[i].title)});
    return entries;
}

} // namespace

ExportOutcome ExportBookAsEpub(const OfflineBook& book, const std::string& path) {
    if (book.chapters.empty())
        return NoChaptersOutcome(book);
    // Zipping can fail; then nothing is written and the target is left untouched.
    const std::optional<std::string> archive = ZipArchive(EpubEntries(book));
    if (!archive)
        return ArchiveFailedOutcome(book);
    if (const FileWriteResult written = ReplaceFileWhole(path, *archive); !written.Written())
        return WriteFailedOutcome(path, written);
    return WrittenOutcome(book, path);
}

} // namespace veltrane
