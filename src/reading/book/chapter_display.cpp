#include "reading/site/chapter_cut.h"

#include "reading/book/open_book.h"
#include "reading/preferences/replacement_rules.h"
#include "reading/reader_view.h"
#include "reading/shelf/placeholder_chapter.h"
#include "reading/shelf/placeholder_shown.h"
#include "reading/site/site_reading.h"
#include "store/safe_file.h"
#include "text/codepage.h"
#include "text/outcome.h"
#include "web/http_fetch.h"
#include "web/pending_events.h"

#include <cstdio>
#include <fstream>
#include <string_view>
#include <system_error>
#include <utility>

namespace veltrane {
namespace {

// Rewrites the chapter file whole (safe_file.h), so the view never reads a half-written page, a
// failed write leaves the last page in place, and two readers sharing a data directory never
// write through one temporary file. The page is made anew on every display, so it is not flushed
// to disk: a crash loses nothing, and a flush costs a page turn more than the display itself.
Outcome WriteChapterFile(const std::string& path, std::string_view bytes) {
    const FileWriteResult written = ReplaceFileWhole(path, bytes, FileDurability::WholeOnly);
    if (written.Written())
        return {};
    return Outcome::Failed(FailureKind::Unwritable, path + " " + FileWriteProblem(written));
}

} // namespace

Text BackgroundColourText(int selection) {
    switch (selection) {
    case 1:
        return "beige";
    case 2:
        return "aliceblue";
    case 3:
        return "#D7D7D7";
    default: // 0 "默认白色" and no selection: the attribute stays empty
        return {};
    }
}

// The whole chapter lies inside one heading element: its level is how the font size shows.
// Title and body are the site's own HTML and go in unescaped.
Text ChapterPageText(int backgroundSelection, int fontSizeSelection, const Text& title,
                     const Text& body) {
    const Text level = NumberToText(static_cast<long long>(fontSizeSelection) + 1);
    const Text head = "<html><body bgcolor=\"" + BackgroundColourText(backgroundSelection) +
                      "\"><h" + level + ">";
    const Text tail = "</h" + level + "></body></html>";
    // Made in one piece: a chapter may run to megabytes, and a growing page would be copied
    // as it grew.
    Text page;
    page.reserve(head.size() + title.size() + body.size() + tail.size());
    page.append(head).append(title).append(body).append(tail);
    return page;
}

// The open book's own site cuts it, whatever the chooser says meanwhile.
ChapterText OpenBook::FetchChapter(const Text& url, SiteProfile* cutWith) {
    const SiteProfile profile = session_.Site;
    Text first = HttpFetchSitePage(url, UndeclaredPageCharset(profile));
    if (cutWith)
        *cutWith = profile;
    ProcessPendingEvents();
    return ReadChapterFrom(profile, url, std::move(first));
}

// The address of chapter `index` in the open book's catalogue; outside it, the bare chapter
// address of the open book.
Text OpenBook::ChapterUrl(int index) const {
    const ChapterCatalogue& catalogue = session_.Catalogue;
    if (index >= 0 && static_cast<std::size_t>(index) < catalogue.entries.size())
        return catalogue.entries[static_cast<std::size_t>(index)].url;
    return ChapterPageUrl(session_.ChapterListUrl, session_.ChapterUrlPrefix, {});
}

// Runs to its end even when events dispatched inside it start other displays: whichever display
// finishes last has written the file last, navigated last and set CurrentChapterIndex last, so it
// decides the page shown. The one exception is a display overtaken by the opening of a book (a
// catalogue load): its page belongs to a book no longer open, and finishing would show it under
// the new book and write its title into the new book's bookmark, so it stops before writing.
void OpenBook::ShowChapter(int index) {
    const unsigned catalogue = catalogueRun_;
    ProcessPendingEvents();
    view_.Chapter().Invalidate();
    const Text url = ChapterUrl(index);
    // A completely downloaded book shows its stored chapter at once, without asking the site.
    const std::optional<ChapterText> stored = StoredChapter(index);
    SiteProfile cutWith;
    const ChapterText chapter = stored ? *stored : ChapterFromSite(index, url, cutWith);
    ProcessPendingEvents();
    if (catalogue != catalogueRun_)
        return;
    const ChapterText shown =
        shaping_ ? shaping_(chapter, {session_.CurrentSiteName, session_.CurrentBookName})
                 : chapter;
    // The reader's rules may have dispatched events, and a book opened meanwhile.
    if (catalogue != catalogueRun_)
        return;
    // Read at this moment: a pick made while the page was fetched applies already.
    const PageChoices choices = choices_();
    const Text html =
        ChapterPageText(choices.background, choices.fontSize, shown.title, shown.body);
    // A page that cannot be written leaves the last one on screen; the reader is told once, not
    // at every turn, until a page is written again.
    const Outcome written = WriteChapterFile(chapterFile_, html); // a Text is the page's bytes
    if (!written.Ok() && !pageUnwritable_)
        view_.Messages().ShowMessage(Gb("无法写入章节页面：") + Utf8ToGb18030(written.Detail()) +
                                         Gb("。仍显示上一页。"),
                                     Gb("错误信息"));
    pageUnwritable_ = !written.Ok();
    session_.CurrentChapterTitle = chapter.title;
    // The chapter shown again (a change of font size or script) keeps the reader's place in it,
    // as does a bookmark opened at its place; any other chapter opens at its top.
    if (session_.CurrentPlace.chapter != index)
        session_.CurrentPlace = TopOfChapter(index);
    view_.Chapter().NavigateToFile(chapterFile_);
    view_.Chapter().ReturnToPlace(session_.CurrentPlace);
    view_.Chapter().TakeFocus();
    session_.CurrentChapterIndex = index;
    // Before the bookmark's listing of the shelf, which then counts the mark.
    NoteShownPlaceholder(index, chapter, stored ? nullptr : &cutWith);
    if (shelf_)
        shelf_->ChapterShown();
    if (!stored)
        ReadAround(index, url, cutWith, chapter);
    ProcessPendingEvents();
}

// Only a book on the shelf is marked, and only on a site that names its placeholders. The body
// is judged as cut and cleaned, before the reader's own shaping. A stored chapter is judged by
// the open book's profile.
void OpenBook::NoteShownPlaceholder(int index, const ChapterText& chapter,
                                    const SiteProfile* cutWith) {
    if (!shelfUpdates_ || !Shelved())
        return;
    const SiteProfile& profile = cutWith ? *cutWith : session_.Site;
    if (!KnowsPlaceholders(profile))
        return;
    (void)NoteShownChapter(*shelfUpdates_,
                           {session_.CurrentSiteName, session_.CurrentBookName, &session_.Catalogue,
                            index, IsPlaceholderBody(profile, chapter.body)});
}

// The chapter shown is drawn again, not the row that is merely selected.
void OpenBook::ShowCurrentChapterAgain() {
    if (view_.ChapterList().SelectedRow() != -1)
        ShowChapter(session_.CurrentChapterIndex);
}

} // namespace veltrane
