/*
 * Holds the user-facing wording of the book exports. Titles and author lines are flattened from
 * stored GB18030 HTML to one UTF-8 line, with fallbacks for empty ones. It also supplies the note
 * that stands in for an unstored chapter and each outcome message, including the reason for a
 * failed write, chosen from the refusal kind or else from the errno.
 */
#include "export/book_export_texts.h"

#include "export/html_text.h"
#include "text/codepage.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace veltrane {
namespace {

std::string Quoted(const std::string& path) {
    return "“" + path + "”";
}

// NotAFile::None gives an empty string; WhyNotWritten only asks when something was refused.
std::string WhyRefused(NotAFile kind) {
    switch (kind) {
    case NotAFile::Directory:
        return "已有同名的目录。";
    case NotAFile::Device:
        return "这是一个设备，不是普通文件。";
    case NotAFile::Fifo:
        return "这是一个命名管道，不是普通文件。";
    case NotAFile::Socket:
        return "这是一个套接字，不是普通文件。";
    case NotAFile::None:
        break;
    }
    return {};
}

std::string WhyNotWritten(const FileWriteResult& result) {
    if (result.refused != NotAFile::None)
        return WhyRefused(result.refused);
    // A refusal outranks the errno; errors not listed here fall back to the system's strerror text
    // plus a full stop.
    switch (result.error) {
    case ENOSPC:
    case EDQUOT:
        return "磁盘空间不足。";
    case EFBIG:
        return "文件超出了允许的大小。";
    case EACCES:
    case EPERM:
        return "没有写入权限。";
    case EROFS:
        return "所在的磁盘只读。";
    case ENOENT:
    case ENOTDIR:
        return "所在的目录不存在。";
    case EISDIR:
        return "已有同名的目录。";
    case ENAMETOOLONG:
        return "文件名太长。";
    default:
        return std::string(strerror(result.error)) + "。";
    }
}

} // namespace

std::string BookTitleLine(const OfflineBook& book) {
    const std::string title = OneLineFromHtml(Gb18030ToUtf8(book.bookName));
    return title.empty() ? "未命名" : title;
}

std::string AuthorLine(const OfflineBook& book) {
    return OneLineFromHtml(Gb18030ToUtf8(book.author));
}

std::string ChapterTitleLine(const OfflineChapter& chapter) {
    const std::string title = OneLineFromHtml(Gb18030ToUtf8(chapter.title));
    // The index counts from zero: an untitled chapter at index 4 reads 第 5 章.
    return title.empty() ? "第 " + std::to_string(chapter.index + 1) + " 章" : title;
}

bool IsMissing(const OfflineChapter& chapter) {
    return !chapter.stored;
}

std::string MissingChapterNote(const OfflineChapter& chapter) {
    // The failed flag tells a chapter whose fetch failed apart from one that was never fetched.
    return chapter.failed ? "（本章下载失败，未收入本书。）" : "（本章尚未下载，未收入本书。）";
}

ExportOutcome NoChaptersOutcome(const OfflineBook& book) {
    return {false, "《" + BookTitleLine(book) + "》没有任何章节，未导出。"};
}

ExportOutcome ArchiveFailedOutcome(const OfflineBook& book) {
    return {false, "无法生成《" + BookTitleLine(book) + "》的 EPUB 文件，未导出。"};
}

ExportOutcome WrittenOutcome(const OfflineBook& book, const std::string& path) {
    std::string message = "已将《" + BookTitleLine(book) + "》导出到 " + Quoted(path) + "。";
    // With 3 unstored chapters out of 30, the message gains a sentence saying 3 chapters are
    // replaced by notes.
    const auto missing = std::count_if(book.chapters.begin(), book.chapters.end(), IsMissing);
    if (missing > 0)
        message += "其中 " + std::to_string(missing) + " 章没有下载成功，书中以说明代替。";
    return {true, message};
}

ExportOutcome WriteFailedOutcome(const std::string& path, const FileWriteResult& result) {
    return {false, "无法写入 " + Quoted(path) + "：" + WhyNotWritten(result)};
}

} // namespace veltrane
