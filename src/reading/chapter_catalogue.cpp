#include "reading/reader.h"

#include "reading/reader_view.h"
#include "reading/site_profile.h"
#include "regex/regex_object.h"
#include "web/codepage.h"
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

void Reader::LoadChapterCatalogue() {
    const unsigned run = ++catalogueRun_;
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
    const Text page = HttpFetch(session_.ChapterListUrl);
    // A newer load started while this page was read has filled the lists already; adding this
    // page's rows would mix two books.
    if (run != catalogueRun_)
        return;
    FillChapterLists(page);
    ProcessPendingEvents();
}

// Fills both lists in one go, without dispatching events, so a handler never sees them half
// filled or of different lengths. Row k of each list comes from match k + 1.
void Reader::FillChapterLists(const Text& page) {
    const SiteProfile profile = SelectedSiteProfile();
    RegexObject regex;
    if (!regex.Create(profile.chapterPattern, true, false, true))
        return;
    // Events dispatched while the pattern runs may load another catalogue, which then owns the
    // lists.
    const unsigned run = catalogueRun_;
    const int n = regex.Execute(page);
    if (n == 0 || run != catalogueRun_)
        return;
    const int groups = regex.SubMatchCount();
    ListView& pages = view_.PageList();
    ListView& chapters = view_.ChapterList();
    for (int g = 1; g <= groups; ++g)
        pages.AppendColumn(Gb("子匹配文本(") + NumberToText(g) + ")", 150);
    if (groups < 1)
        return;
    for (int j = 1; j <= n; ++j) {
        pages.InsertRow(regex.SubMatchText(j, 1));
        chapters.InsertRow(regex.SubMatchText(j, 2));
    }
}

} // namespace veltrane
