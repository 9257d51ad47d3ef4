#include "reading/reader.h"

#include "reading/catalogue_cut.h"
#include "reading/reader_view.h"
#include "reading/site_profile.h"
#include "text/codepage.h"
#include "web/http_fetch.h"
#include "web/pending_events.h"

#include <cstddef>

namespace veltrane {

// A row that no id or no sub-id belongs to (no row selected, or more authors than ids found)
// cannot be opened: the click changes nothing, and the results panel stays open so the user can
// pick another row.
void Reader::OpenSelectedBook() {
    const int r = view_.SearchResults().SelectedRow();
    const std::size_t k = static_cast<std::size_t>(r + 1);
    if (r < 0 || k > session_.FoundBookIds.size() || k > session_.FoundBookSubIds.size())
        return;
    const Text bookId = session_.FoundBookIds[k - 1];
    const Text bookSubId = session_.FoundBookSubIds[k - 1];

    const SiteProfile profile = SelectedSiteProfile();
    view_.SetPanelVisible(Panel::SearchResults, false);
    session_.ChapterListUrl = ExpandUrlTemplate(profile.chapterListUrlTemplate, bookId, bookSubId);
    session_.ChapterUrlPrefix =
        ExpandUrlTemplate(profile.chapterUrlPrefixTemplate, bookId, bookSubId);
    session_.CurrentBookName = view_.SearchResults().CellText(r, 0);
    session_.CurrentAuthor = view_.SearchResults().CellText(r, 1);
    session_.CurrentBookId = bookId;
    session_.CurrentBookSubId = bookSubId;

    ShowOpenedBook(0);
}

// Another book opened while this catalogue or this chapter was read has shown its own chapter and
// placed the selection on it; this open stops rather than move the selection away from the page
// shown.
void Reader::ShowOpenedBook(int chapter) {
    const unsigned run = catalogueRun_ + 1;
    LoadChapterCatalogue();
    if (catalogueRun_ != run)
        return;
    ShowChapter(chapter);
    if (catalogueRun_ != run)
        return;
    view_.ChapterList().SelectRow(chapter);
}

// A catalogue split over several pages is read page by page; the lists are filled once, when
// every page is in.
void Reader::LoadChapterCatalogue() {
    const unsigned run = ++catalogueRun_;
    // What was read ahead belongs to the book that is closing.
    readAhead_.Drop();
    ProcessPendingEvents();
    if (run != catalogueRun_)
        return;
    view_.ChapterList().DeleteAllRows();
    view_.PageList().DeleteAllRows();
    // A completely downloaded book lists its stored catalogue, without asking the site.
    if (FillChapterListsFromCopy()) {
        ProcessPendingEvents();
        return;
    }
    const Text firstUrl = session_.ChapterListUrl;
    const Text firstPage =
        HttpFetchSitePage(firstUrl, UndeclaredPageCharset(SelectedSiteProfile()));
    // A newer load started while this page was read has filled the lists already; adding this
    // page's rows would mix two books.
    if (run != catalogueRun_)
        return;
    CataloguePages pages(SelectedSiteProfile(), firstUrl);
    for (Text next = pages.Add(firstPage); !next.empty();) {
        const Text page = HttpFetchSitePage(next, UndeclaredPageCharset(SelectedSiteProfile()));
        if (run != catalogueRun_)
            return;
        next = pages.Add(page);
    }
    // The pattern runs dispatch events too.
    if (run != catalogueRun_)
        return;
    FillChapterLists(pages.Catalogue());
    ProcessPendingEvents();
}

// Events dispatched while the pattern runs may load another catalogue, which then owns the
// lists.
void Reader::FillChapterLists(const Text& page) {
    const unsigned run = catalogueRun_;
    const ChapterCatalogue catalogue = CatalogueOfPage(page, SelectedSiteProfile());
    if (run == catalogueRun_)
        FillChapterLists(catalogue);
}

// Fills both lists in one go, without dispatching events, so a handler never sees them half
// filled or of different lengths. The page list gains one column per capture group at every
// load that matched.
void Reader::FillChapterLists(const ChapterCatalogue& catalogue) {
    if (catalogue.matches == 0)
        return;
    ListView& pages = view_.PageList();
    ListView& chapters = view_.ChapterList();
    for (int g = 1; g <= catalogue.groups; ++g)
        pages.AppendColumn(Gb("子匹配文本(") + NumberToText(g) + ")", 150);
    for (const CatalogueEntry& entry : catalogue.entries) {
        pages.InsertRow(entry.page);
        chapters.InsertRow(entry.title);
    }
}

} // namespace veltrane
