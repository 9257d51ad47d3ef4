#include "reading/book/open_book.h"

#include "reading/list_rows.h"
#include "reading/reader_view.h"
#include "reading/search/search_results.h"
#include "reading/site/catalogue_cut.h"
#include "reading/site/site_profile.h"
#include "reading/site/site_reading.h"
#include "text/codepage.h"
#include "web/pending_events.h"

namespace veltrane {

void OpenBook::Open(const FoundBook& book, const SiteProfile& profile) {
    if (shelf_)
        shelf_->KeepPlace();
    view_.SetPanelVisible(Panel::SearchResults, false);
    session_.ChapterListUrl =
        ExpandUrlTemplate(profile.chapterListUrlTemplate, book.id, book.subId);
    session_.ChapterUrlPrefix =
        ExpandUrlTemplate(profile.chapterUrlPrefixTemplate, book.id, book.subId);
    session_.Site = profile;
    session_.CurrentSiteName = profile.siteName;
    session_.CurrentBookName = book.name;
    session_.CurrentAuthor = book.author;
    session_.CurrentBookId = book.id;
    session_.CurrentBookSubId = book.subId;

    ShowOpenedBook(0);
}

void OpenBook::OpenShelved(const ShelfEntry& entry, const SiteProfile& profile,
                           std::optional<ChapterPlace> place) {
    session_.SavedBookSubId = entry.bookSubId;
    session_.SavedBookId = entry.bookId;
    session_.SavedChapterIndex = entry.chapterIndex;
    session_.ChapterListUrl = ExpandUrlTemplate(profile.chapterListUrlTemplate,
                                                session_.SavedBookId, session_.SavedBookSubId);
    session_.ChapterUrlPrefix = ExpandUrlTemplate(profile.chapterUrlPrefixTemplate,
                                                  session_.SavedBookId, session_.SavedBookSubId);
    session_.Site = profile;
    session_.CurrentSiteName = entry.siteName;
    session_.CurrentBookName = entry.bookName;
    // The page opens where the reader left it, when the place kept is in the saved chapter.
    ShowOpenedBook(SavedChapterIndex(session_.SavedChapterIndex), std::move(place));
}

// Another book opened while this catalogue or this chapter was read has shown its own chapter and
// placed the selection on it; this open stops rather than move the selection away from the page
// shown.
void OpenBook::ShowOpenedBook(int chapter, std::optional<ChapterPlace> place) {
    const unsigned run = catalogueRun_ + 1;
    LoadChapterCatalogue();
    if (catalogueRun_ != run)
        return;
    if (place && place->chapter == chapter)
        session_.CurrentPlace = *place;
    ShowChapter(chapter);
    if (catalogueRun_ != run)
        return;
    view_.ChapterList().SelectRow(chapter);
}

// A catalogue split over several pages is read page by page; the lists are filled once, when
// every page is in.
void OpenBook::LoadChapterCatalogue() {
    const unsigned run = ++catalogueRun_;
    // What was read ahead, and the place in the chapter shown, belong to the book that is closing.
    readAhead_.Drop();
    session_.CurrentPlace = {};
    ProcessPendingEvents();
    if (run != catalogueRun_)
        return;
    const Text listUrl = session_.ChapterListUrl;
    const Text prefix = session_.ChapterUrlPrefix;
    session_.Catalogue = {};
    SetChapterAddresses(session_.Catalogue, listUrl, prefix);
    view_.ChapterList().DeleteAllRows();
    view_.PageList().DeleteAllRows();
    // A completely downloaded book lists its stored catalogue, without asking the site.
    if (std::optional<ChapterCatalogue> copy = StoredCatalogue()) {
        SetChapterAddresses(*copy, listUrl, prefix);
        FillChapterLists(std::move(*copy));
        ProcessPendingEvents();
        return;
    }
    // A newer load started while a page was read has filled the lists already; adding this
    // book's rows would mix two books.
    std::optional<ChapterCatalogue> read = FetchCatalogue(
        listUrl, [this] { return session_.Site; }, [this, run] { return run != catalogueRun_; });
    if (!read)
        return;
    SetChapterAddresses(*read, listUrl, prefix);
    FillChapterLists(std::move(*read));
    ProcessPendingEvents();
}

// Events dispatched while the pattern runs may load another catalogue, which then owns the
// lists.
void OpenBook::FillChapterLists(const Text& page) {
    const unsigned run = catalogueRun_;
    ChapterCatalogue catalogue = CatalogueOfPage(page, session_.Site);
    if (run != catalogueRun_)
        return;
    SetChapterAddresses(catalogue, session_.ChapterListUrl, session_.ChapterUrlPrefix);
    FillChapterLists(std::move(catalogue));
}

// The session keeps the catalogue; both lists are filled in one go, without dispatching events,
// so a handler never sees them half filled or of different lengths. A catalogue read from the
// site adds one column per capture group to the page list at every load that matched.
void OpenBook::FillChapterLists(ChapterCatalogue catalogue) {
    session_.Catalogue = std::move(catalogue);
    const ChapterCatalogue& shown = session_.Catalogue;
    if (shown.matches == 0)
        return;
    ListView& pages = view_.PageList();
    for (int g = 1; g <= shown.groups; ++g)
        pages.AppendColumn(Gb("子匹配文本(") + NumberToText(g) + ")", 150);
    pages.SetRows(PageAddressRows(shown));
    view_.ChapterList().SetRows(ChapterTitleRows(shown));
}

} // namespace veltrane
