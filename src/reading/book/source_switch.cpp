#include "reading/book/open_book.h"

#include "reading/book/chapter_place.h"
#include "reading/book/source_candidates.h"
#include "reading/reader_view.h"
#include "reading/shelf/shelf_entry.h"
#include "reading/site/site_profile.h"
#include "store/record_set_store.h"
#include "text/codepage.h"

#include <algorithm>

namespace veltrane {

// The book goes on from `target`'s site: at the chapter of the same title there, else at the
// same position, and the reader is told so. A shelf entry of the book on its old site moves to
// the new one, so the bookmark written after the chapter is shown lands in it.
void OpenBook::SwitchSite(const FoundBook& target, const SiteProfile& profile) {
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
    session_.ChapterListUrl =
        ExpandUrlTemplate(profile.chapterListUrlTemplate, target.id, target.subId);
    session_.ChapterUrlPrefix =
        ExpandUrlTemplate(profile.chapterUrlPrefixTemplate, target.id, target.subId);

    const unsigned run = catalogueRun_ + 1;
    LoadChapterCatalogue();
    if (catalogueRun_ != run)
        return;
    int chapter = MatchingChapter(session_.Catalogue, title);
    if (chapter < 0) {
        const int last = static_cast<int>(session_.Catalogue.entries.size()) - 1;
        chapter = std::max(0, std::min(position, last));
        view_.Messages().ShowMessage(Gb("新书库没有同名的章节，已打开相同位置的章节。"),
                                     Gb("换源"));
    }
    ShowChapter(chapter);
    if (catalogueRun_ != run)
        return;
    view_.ChapterList().SelectRow(chapter);
    if (shelf_)
        shelf_->Refresh();
}

} // namespace veltrane
