// The reader's side of reading ahead: which chapters the display wants next, and a display served
// from what was read ahead. Everything a display does besides fetching stays the display's own.
#include "reading/book/open_book.h"

#include "text/codepage.h"

namespace veltrane {

// A display of the chapter on screen (a new font size or colour) fetches it anew, as it always
// has; a turn elsewhere takes what was read ahead.
ChapterText OpenBook::ChapterFromSite(int index, const Text& url, SiteProfile& cutWith) {
    if (readAhead_.Chapters() > 0 && index != session_.CurrentChapterIndex) {
        const unsigned catalogue = catalogueRun_;
        cutWith = session_.Site;
        std::string timedOut;
        if (std::optional<ChapterText> ahead = readAhead_.Await(url, cutWith, &timedOut))
            return std::move(*ahead);
        // Another book opened while this chapter was waited for: the display stops, and asks
        // the site for nothing.
        if (catalogue != catalogueRun_)
            return {};
        // The turn waited for the rest of the read-ahead's deadline; a fetch of its own would
        // wait a whole deadline again. The page is blank but for a line that says why.
        if (!timedOut.empty())
            return {{}, Gb("<p>本章没有读到：") + Utf8ToGb18030(timedOut) + Gb("</p>")};
    }
    return FetchChapter(url, &cutWith);
}

// The next chapters in reading order, with the one before right after the first: Left is as
// likely as a second Right.
void OpenBook::ReadAround(int index, const Text& url, const SiteProfile& cutWith,
                          const ChapterText& chapter) {
    if (readAhead_.Chapters() == 0)
        return;
    const std::vector<CatalogueEntry>& chapters = session_.Catalogue.entries;
    std::vector<Text> wanted;
    const auto want = [&](int k) {
        if (k >= 0 && static_cast<std::size_t>(k) < chapters.size())
            wanted.push_back(chapters[static_cast<std::size_t>(k)].url);
    };
    want(index + 1);
    want(index - 1);
    for (int k = 2; k <= readAhead_.Chapters(); ++k)
        want(index + k);
    readAhead_.Plan(cutWith, url, chapter, wanted);
}

} // namespace veltrane
