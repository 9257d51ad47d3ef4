#pragma once
// The book site of the window benchmarks, served on loopback: a search that finds one book, its
// chapter list (CataloguePage) and chapter pages of a given size, all in GB18030. A remote site
// is played by waiting a while before each answer.

#include "loopback/loopback_server.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace veltrane::bench {

// The one book the search finds.
inline constexpr char kBookName[] = "book";

class BenchSite {
public:
    BenchSite(int chapters, std::size_t chapterBytes,
              std::chrono::milliseconds answerDelay = std::chrono::milliseconds(0));
    // The same site served by another process at `base` ("http://127.0.0.1:port"): only its
    // addresses are known here.
    BenchSite(int chapters, std::string base);

    [[nodiscard]] int Chapters() const { return chapters_; }
    [[nodiscard]] std::string Base() const { return base_; }
    [[nodiscard]] std::string CatalogueUrl() const;
    // Chapter k, counted from 0 as the lists count their rows.
    [[nodiscard]] std::string ChapterUrl(int k) const;
    // Makes `dir` a data directory whose sk.mdb holds this site's profile, and an empty db1.mdb.
    void PrepareDataDirectory(const std::string& dir) const;
    // Puts the book on the shelf of the data directory `dir`, at chapter 0, as the reader's
    // 添加到书架 does; false when it could not be written.
    [[nodiscard]] bool ShelveBook(const std::string& dir) const;
    // The chapter the book's bookmark in `dir` stands at; -1 when it has none.
    [[nodiscard]] static int BookmarkedChapter(const std::string& dir);

private:
    [[nodiscard]] HttpResponse Answer(const HttpRequest& request) const;
    [[nodiscard]] HttpResponse Content(const HttpRequest& request) const;
    int chapters_;
    std::chrono::milliseconds answerDelay_;
    std::string catalogue_;
    std::string chapterBody_;
    std::optional<LoopbackServer> server_;
    std::string base_;
};

} // namespace veltrane::bench
