#pragma once
// The book site of the window benchmarks, served on loopback: a search that finds one book, its
// chapter list (CataloguePage) and chapter pages of a given size, all in GB18030. A remote site
// is played by waiting a while before each answer.

#include "loopback/loopback_server.h"

#include <chrono>
#include <cstddef>
#include <string>

namespace veltrane::bench {

// The one book the search finds.
inline constexpr char kBookName[] = "book";

class BenchSite {
public:
    BenchSite(int chapters, std::size_t chapterBytes,
              std::chrono::milliseconds answerDelay = std::chrono::milliseconds(0));

    [[nodiscard]] int Chapters() const { return chapters_; }
    [[nodiscard]] std::string CatalogueUrl() const;
    // Chapter k, counted from 0 as the lists count their rows.
    [[nodiscard]] std::string ChapterUrl(int k) const;
    // Makes `dir` a data directory whose sk.mdb holds this site's profile, and an empty db1.mdb.
    void PrepareDataDirectory(const std::string& dir) const;

private:
    [[nodiscard]] HttpResponse Answer(const HttpRequest& request) const;
    [[nodiscard]] HttpResponse Content(const HttpRequest& request) const;
    [[nodiscard]] std::string Base() const;

    int chapters_;
    std::chrono::milliseconds answerDelay_;
    std::string catalogue_;
    std::string chapterBody_;
    LoopbackServer server_;
};

} // namespace veltrane::bench
