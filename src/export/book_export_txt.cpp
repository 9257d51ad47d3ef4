/*
 * Writes a book as one UTF-8 text file. ExportBookAsTxt turns away a book without chapters, builds
 * the whole text in memory through BookText and ChapterText, then hands it to ReplaceFileWhole in
 * one piece and reports the outcome from that call's result.
 */
#include "export/book_export.h"
#include "export/book_export_texts.h"
#include "export/html_text.h"
#include "store/safe_file.h"
#include "text/codepage.h"

namespace veltrane {
namespace {

// The stored body is GB18030, so it is converted to UTF-8 before its HTML is made plain text.
std::string ChapterText(const OfflineChapter& chapter) {
    std::string text = ChapterTitleLine(chapter) + "\n";
    const std::string body = IsMissing(chapter) ? MissingChapterNote(chapter)
                                                : PlainTextFromHtml(Gb18030ToUtf8(chapter.body));
    // A body that yields no text, such as one holding only tags or white space, adds no line, so
    // the chapter is its title alone.
    if (!body.empty())
        text += body + "\n";
    return text;
}

// The book's name, its author, then the chapters, a blank line before each.
std::string BookText(const OfflineBook& book) {
    std::string text = BookTitleLine(book) + "\n";
    const std::string author = AuthorLine(book);
    if (!author.empty())
        text += "作者：" + author + "\n";
    for (const OfflineChapter& chapter : book.chapters)
        text.append("\n").append(ChapterText(chapter));
    return text;
}

} // namespace

ExportOutcome ExportBookAsTxt(const OfflineBook& book, const std::string& path) {
    // Checked before any text is built, so a book without chapters writes no file at all.
    if (book.chapters.empty())
        return NoChaptersOutcome(book);
    if (const FileWriteResult written = ReplaceFileWhole(path, BookText(book)); !written.Written())
        return WriteFailedOutcome(path, written);
    return WrittenOutcome(book, path);
}

} // namespace veltrane
