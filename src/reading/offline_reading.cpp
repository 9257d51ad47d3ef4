// Reading a book from its copy in books.db. Only a complete copy stands in for the site, and only
// for the book it was downloaded as (same site, name and catalogue address); every other book is
// fetched anew at every display.
#include "reading/book_download.h"
#include "reading/chapter_cut.h"
#include "reading/reader.h"
#include "reading/reader_view.h"
#include "reading/site_profile.h"
#include "store/book_store.h"
#include "store/record_set_store.h"
#include "web/codepage.h"

namespace veltrane {

std::optional<ChapterText> Reader::StoredChapter(int index) const {
    if (!offlineBooks_)
        return std::nullopt;
    const std::optional<StoredChapterPage> page = offlineBooks_->CompleteCopyChapter(
        session_.CurrentSiteName, session_.CurrentBookName, session_.ChapterListUrl, index);
    if (!page)
        return std::nullopt;
    return ChapterText{page->pageTitle, page->body};
}

bool Reader::FillChapterListsFromCopy() {
    if (!offlineBooks_ ||
        !offlineBooks_->HasCompleteCopy(session_.CurrentSiteName, session_.CurrentBookName,
                                        session_.ChapterListUrl))
        return false;
    const std::optional<OfflineBook> book =
        offlineBooks_->LoadBook(session_.CurrentSiteName, session_.CurrentBookName);
    const std::vector<Text> pages =
        offlineBooks_->PageAddresses(session_.CurrentSiteName, session_.CurrentBookName);
    if (!book || pages.size() != book->chapters.size())
        return false;
    for (std::size_t k = 0; k < pages.size(); ++k) {
        view_.PageList().InsertRow(pages[k]);
        view_.ChapterList().InsertRow(book->chapters[k].title);
    }
    return true;
}

std::optional<BookToDownload> Reader::SelectedShelfBook() {
    const ListView& shelf = view_.Bookshelf();
    const int row = shelf.SelectedRow();
    if (row < 0)
        return std::nullopt;
    const Text bookName = shelf.CellText(row, 0);
    const Text siteName = shelf.CellText(row, 3);
    readerStore_.Open(Gb("select * from 书签列表 where 书籍名称 = ? and 书库 = ?"), 1,
                      {bookName, siteName});
    if (readerStore_.RecordCount() < 1)
        return std::nullopt;
    return BookToDownload{FindSiteProfile(siteStore_, siteName), readerStore_.ReadText(2),
                          readerStore_.ReadText(4), bookName, readerStore_.ReadText(1)};
}

} // namespace veltrane
