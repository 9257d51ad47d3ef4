/*
 * Picks the reader for a local file. A name ending in .epub in any letter case goes to
 * ReadEpubBook after only a size check. Any other file is read whole: it goes to the EPUB reader
 * when it starts with the zip local-file signature, else to the text reader with the asked
 * encoding and title pattern. ReadOutcome carries the book or the reader's message.
 */
#include "localbook/local_file.h"

#include "localbook/epub_book.h"
#include "localbook/file_read.h"
#include "localbook/text_encoding.h"
#include "localbook/txt_book.h"

#include <filesystem>
#include <sys/stat.h>

namespace veltrane::localbook {
namespace {

// Setting bit 0x20 lowers an ASCII letter, so ".EPUB" and ".Epub" both match; ext[0] is the dot.
bool NamedEpub(const std::string& path) {
    const std::string ext = std::filesystem::path(path).extension().string();
    return ext.size() == 5 && (ext[1] | 0x20) == 'e' && (ext[2] | 0x20) == 'p' &&
           (ext[3] | 0x20) == 'u' && (ext[4] | 0x20) == 'b';
}

} // namespace

std::string BookNameOfFile(const std::string& path) {
    const std::string stem = std::filesystem::path(path).stem().string();
    return DecodeToUtf8(stem, "UTF-8");
}

ReadOutcome ReadLocalFile(const std::string& path, const ReadOptions& options) {
    ReadOutcome outcome;
    const std::string name = BookNameOfFile(path);
    if (NamedEpub(path)) {
        // The archive is read entry by entry; only its size is checked up front.
        std::string error;
        struct stat info {};
        // A failing stat is not refused here; ReadEpubBook then meets the file itself.
        if (::stat(path.c_str(), &info) == 0 &&
            static_cast<std::size_t>(info.st_size) > kLargestImport) {
            outcome.error = path + " 超过 500 MB 的上限，不导入";
            return outcome;
        }
        EpubOutcome epub = ReadEpubBook(path, name);
        outcome.book = std::move(epub.book);
        outcome.error = std::move(epub.error);
        return outcome;
    }
    const std::optional<std::string> bytes = ReadWholeFile(path, outcome.error);
    if (!bytes)
        return outcome;
    // The bytes are only used to test the signature: ReadEpubBook opens the path again.
    if (bytes->starts_with("PK\x03\x04")) {
        EpubOutcome epub = ReadEpubBook(path, name);
        outcome.book = std::move(epub.book);
        outcome.error = std::move(epub.error);
        return outcome;
    }
    // The book name is the file's stem for both readers; for an EPUB it is only the fallback when
    // the package has no title.
    TxtOutcome txt = ReadTxtBook(*bytes, name, {options.encoding, options.titlePattern});
    outcome.book = std::move(txt.book);
    outcome.error = std::move(txt.error);
    return outcome;
}

} // namespace veltrane::localbook
