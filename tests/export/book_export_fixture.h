/*
 * Builds stored books and chapters with fixed defaults for the export tests, and gives the tests
 * exact byte reads and writes of files plus a count of a directory's entries.
 */
#pragma once
// Books for the export tests, written in UTF-8 and stored in the code page as the download
// stores them.

#include "store/offline_book.h"
#include "text/codepage.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace veltrane::test {

// A chapter marked stored, with a body and a fixed fetch time; its address comes from the index,
// so index 3 gives "3.html".
inline OfflineChapter StoredChapter(int index, const std::string& title, const std::string& body) {
    OfflineChapter c;
    c.index = index;
    c.title = Gb(title);
    c.address = Gb(std::to_string(index) + ".html");
    c.body = Gb(body);
    c.stored = true;
    c.fetchedAt = 1700000000;
    return c;
}

// A chapter marked failed, with no body set; tests clear failed on it to get a chapter that was
// never fetched.
inline OfflineChapter FailedChapter(int index, const std::string& title) {
    OfflineChapter c;
    c.index = index;
    c.title = Gb(title);
    c.address = Gb(std::to_string(index) + ".html");
    c.failed = true;
    return c;
}

// The default name and author are the ones spelled out in the export tests' expected messages and
// headers.
inline OfflineBook BookWith(std::vector<OfflineChapter> chapters,
                            const std::string& name = "星河长夜",
                            const std::string& author = "林远") {
    OfflineBook book;
    book.siteName = Gb("演示书库");
    book.bookId = Gb("1024");
    book.bookName = Gb(name);
    book.author = Gb(author);
    book.chapterListUrl = Gb("http://127.0.0.1/book/1024/");
    book.chapterUrlPrefix = Gb("http://127.0.0.1/book/1024/");
    book.chapters = std::move(chapters);
    return book;
}

// Binary mode on both ends, so bytes compare exactly with no newline translation.
inline std::string ReadFileBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFileBytes(const std::string& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// Counts direct entries only, directories included; tests use it to see that no temporary file was
// left behind.
inline size_t EntriesIn(const std::filesystem::path& dir) {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

} // namespace veltrane::test
