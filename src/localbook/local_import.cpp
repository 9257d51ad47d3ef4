/*
 * Imports one file: the options are completed from the choice kept in books.db, the file is read
 * as a book, stored in books.db and then shelved in the reader database. Shelving runs only when
 * storing succeeded. The outcome's book fields are filled only when both succeed, so an empty
 * error goes with a named book.
 */
#include "localbook/local_import.h"

#include "localbook/local_book_store.h"
#include "localbook/local_shelf.h"
#include "store/book_store.h"
#include "store/database_files.h"

#include <filesystem>

namespace veltrane::localbook {
namespace {

// When absolute fails, its error is ignored and the path is kept as given; otherwise "." and ".."
// are folded lexically, without resolving links.
std::string AbsolutePath(const std::string& file) {
    std::error_code ignored;
    const std::filesystem::path absolute = std::filesystem::absolute(file, ignored);
    return absolute.empty() ? file : absolute.lexically_normal().string();
}

// books.db is consulted only when at least one option is empty, and only the empty ones are
// filled; asking "GBK" with no pattern keeps "GBK" and takes the kept pattern. The lookup goes by
// the file's stem, so files with the same stem share a choice.
ReadOptions WithKeptChoice(const std::string& booksDb, const std::string& file,
                           ReadOptions options) {
    if (!options.encoding.empty() && !options.titlePattern.empty())
        return options;
    const std::optional<LocalChoice> kept = KeptLocalChoice(booksDb, BookNameOfFile(file));
    if (!kept)
        return options;
    if (options.encoding.empty())
        options.encoding = kept->encoding;
    if (options.titlePattern.empty())
        options.titlePattern = kept->titlePattern;
    return options;
}

} // namespace

ReadOptions OptionsForFile(const std::string& dataDir, const std::string& file,
                           const ReadOptions& asked) {
    return WithKeptChoice((std::filesystem::path(dataDir) / kBookStoreFile).string(), file, asked);
}

ImportOutcome ImportLocalFile(const std::string& dataDir, const std::string& file,
                              const ReadOptions& asked) {
    ImportOutcome outcome;
    outcome.file = file;
    const std::string booksDb = (std::filesystem::path(dataDir) / kBookStoreFile).string();
    const std::string db1 = (std::filesystem::path(dataDir) / kReaderDatabaseFile).string();
    const ReadOptions options = WithKeptChoice(booksDb, file, asked);
    ReadOutcome read = ReadLocalFile(file, options);
    if (!read.book) {
        outcome.error = read.error;
        return outcome;
    }
    const LocalBook& book = *read.book;
    // The absolute path is stored as the source and the book_id, so it does not depend on the
    // working directory at import time.
    const std::string source = AbsolutePath(file);
    // The filled options are the ones stored, so a kept choice carries on through imports that
    // asked for nothing.
    outcome.error = StoreLocalBook(booksDb, book, source, {options.encoding, options.titlePattern});
    if (outcome.error.empty())
        outcome.error = ShelveLocalBook(db1, book, source);
    if (!outcome.error.empty())
        return outcome;
    outcome.book = book.name;
    outcome.encoding = book.encoding;
    outcome.confidence = book.confidence;
    outcome.titlesFound = book.titlesFound;
    outcome.titles.reserve(book.chapters.size());
    for (const LocalChapter& chapter : book.chapters)
        outcome.titles.push_back(chapter.title);
    return outcome;
}

} // namespace veltrane::localbook
