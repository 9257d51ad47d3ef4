#include "reading/book/open_book.h"

#include "reading/book/chapter_place.h"
#include "reading/book/source_candidates.h"
#include "reading/reader_view.h"
#include "reading/shelf/shelf_entry.h"
#include "reading/site/site_profile.h"
#include "reading/site/site_reading.h"
#include "store/record_set_store.h"
#include "text/codepage.h"

#include <algorithm>

namespace veltrane {

// The book goes on from `target`'s site: at the chapter of the same title there, else at the
// same position, and the reader is told so. A shelf entry of the book on its old site moves to
// the new one, so the bookmark written after the chapter is shown lands in it. The new catalogue
// is read before anything moves: a site that fails now leaves the book, its bookmark and the place
// in the chapter as they were, and the reader is told the move failed.
bool OpenBook::SwitchSite(const FoundBook& target, const SiteProfile& profile) {
    const Text listUrl = ExpandUrlTemplate(profile.chapterListUrlTemplate, target.id, target.subId);
    const Text prefix =
        ExpandUrlTemplate(profile.chapterUrlPrefixTemplate, target.id, target.subId);
    // A book opened while the catalogue is read takes over; this move then does nothing.
    const unsigned before = catalogueRun_;
    std::optional<ChapterCatalogue> read = FetchCatalogue(
        listUrl, [profile] { return profile; }, [this, before] { return before != catalogueRun_; });
    if (!read || before != catalogueRun_)
        return false;
    if (read->entries.empty()) {
        view_.Messages().ShowMessage(SiteSwitchFailedMessage(target.siteName), Gb("换源"));
        return false;
    }

    const Text oldSite = session_.CurrentSiteName;
    // The catalogue's title of the chapter shown: the one the other catalogue lists it by.
    const std::size_t shown = static_cast<std::size_t>(session_.CurrentChapterIndex);
    const Text title = shown < session_.Catalogue.entries.size()
                           ? session_.Catalogue.entries[shown].title
                           : session_.CurrentChapterTitle;
    const int position = session_.CurrentChapterIndex;
    if (shelf_)
        shelf_->BookMoved(oldSite, target);

    session_.Site = profile;
    session_.CurrentSiteName = target.siteName;
    session_.CurrentBookId = target.id;
    session_.CurrentBookSubId = target.subId;
    session_.ChapterListUrl = listUrl;
    session_.ChapterUrlPrefix = prefix;

    // What was read ahead, and the place in the chapter shown, belong to the old site's pages.
    const unsigned run = ++catalogueRun_;
    readAhead_.Drop();
    session_.CurrentPlace = {};
    SetChapterAddresses(*read, listUrl, prefix);
    view_.ChapterList().DeleteAllRows();
    view_.PageList().DeleteAllRows();
    FillChapterLists(std::move(*read));

    int chapter = MatchingChapter(session_.Catalogue, title);
    if (chapter < 0) {
        const int last = static_cast<int>(session_.Catalogue.entries.size()) - 1;
        chapter = std::max(0, std::min(position, last));
        view_.Messages().ShowMessage(Gb("新书库没有同名的章节，已打开相同位置的章节。"),
                                     Gb("换源"));
    }
    ShowChapter(chapter);
    if (catalogueRun_ != run)
        return true;
    view_.ChapterList().SelectRow(chapter);
    if (shelf_)
        shelf_->Refresh();
    return true;
}

Text SiteSwitchFailedMessage(const Text& siteName) {
    return Gb("换源失败：没有读到") + siteName + Gb("的目录，书签和阅读位置都没有改动。");
}

} // namespace veltrane
