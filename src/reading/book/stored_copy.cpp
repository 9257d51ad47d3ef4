// Reading a book from its copy in books.db. Only a complete copy stands in for the site, and only
// for the book it was downloaded as (same site, name and catalogue address); every other book is
// fetched anew at every display.
#include "reading/book/open_book.h"
#include "reading/site/chapter_cut.h"
#include "reading/site/site_profile.h"
#include "store/book_store.h"
#include "text/codepage.h"

namespace veltrane {

std::optional<ChapterText> OpenBook::StoredChapter(int index) const {
    if (!offlineBooks_)
        return std::nullopt;
    const std::optional<StoredChapterPage> page = offlineBooks_->CompleteCopyChapter(
        session_.CurrentSiteName, session_.CurrentBookName, session_.ChapterListUrl, index);
    if (!page)
        return std::nullopt;
    return ChapterText{page->pageTitle, page->body};
}

// The stored catalogue lists the chapters as the copy holds them; no pattern ran over it.
std::optional<ChapterCatalogue> OpenBook::StoredCatalogue() const {
    if (!offlineBooks_ ||
        !offlineBooks_->HasCompleteCopy(session_.CurrentSiteName, session_.CurrentBookName,
                                        session_.ChapterListUrl))
        return std::nullopt;
    const std::optional<OfflineBook> book =
        offlineBooks_->LoadBook(session_.CurrentSiteName, session_.CurrentBookName);
    const std::vector<Text> pages =
        offlineBooks_->PageAddresses(session_.CurrentSiteName, session_.CurrentBookName);
    if (!book || pages.size() != book->chapters.size())
        return std::nullopt;
    ChapterCatalogue catalogue;
    catalogue.matches = static_cast<int>(pages.size());
    catalogue.entries.reserve(pages.size());
    for (std::size_t k = 0; k < pages.size(); ++k)
        catalogue.entries.push_back({pages[k], book->chapters[k].title, {}});
    return catalogue;
}

} // namespace veltrane
