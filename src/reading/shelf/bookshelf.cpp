#include "reading/shelf/bookshelf.h"

#include "reading/book/chapter_place.h"
#include "reading/list_rows.h"
#include "reading/reader_view.h"
#include "reading/search/search_flow.h"
#include "reading/shelf/book_download.h"
#include "reading/shelf/shelf_entry.h"
#include "reading/site/site_profile.h"
#include "store/record_set_store.h"
#include "text/codepage.h"

#include <utility>

namespace veltrane {
namespace {

const Text& NotAddedMessage() {
    static const Text message = Gb("无图书或已存在图书！");
    return message;
}

} // namespace

Bookshelf::Bookshelf(ReaderView& view, RecordSetStore& readerStore, RecordSetStore& siteStore,
                     SearchFlow& search, OpenBook& book)
    : view_(view), siteStore_(siteStore), search_(search), book_(book), store_(readerStore) {}

std::optional<ShelfEntry> Bookshelf::SelectedEntry() const {
    const int row = view_.Bookshelf().SelectedRow();
    if (row < 0 || static_cast<std::size_t>(row) >= listed_.size())
        return std::nullopt;
    return listed_[static_cast<std::size_t>(row)];
}

// The book and site names of the selected shelf row; with no row selected both are empty.
std::pair<Text, Text> Bookshelf::SelectedKey() const {
    const std::optional<ShelfEntry> entry = SelectedEntry();
    if (!entry)
        return {};
    return {entry->bookName, entry->siteName};
}

void Bookshelf::Refresh() {
    listed_.clear();
    view_.Bookshelf().DeleteAllRows();
    stored_ = store_.Entries();
    listed_ = order_ ? order_(stored_) : stored_;
    view_.Bookshelf().SetRows(ShelfRows(listed_));
}

// No store is read: the rows are the entries last read, in the order now asked for.
void Bookshelf::Reorder() {
    const auto [bookName, siteName] = SelectedKey();
    const bool selected = view_.Bookshelf().SelectedRow() >= 0;
    listed_ = order_ ? order_(stored_) : stored_;
    view_.Bookshelf().SetRows(ShelfRows(listed_));
    for (std::size_t row = 0; selected && row < listed_.size(); ++row)
        if (listed_[row].bookName == bookName && listed_[row].siteName == siteName) {
            view_.Bookshelf().SelectRow(static_cast<int>(row));
            break;
        }
}

std::optional<BookToDownload> Bookshelf::SelectedBook() {
    if (view_.Bookshelf().SelectedRow() < 0)
        return std::nullopt;
    const auto [bookName, siteName] = SelectedKey();
    const std::optional<ShelfEntry> saved = store_.Find(bookName, siteName);
    if (!saved)
        return std::nullopt;
    return BookToDownload{FindSiteProfile(siteStore_, siteName), saved->bookId, saved->bookSubId,
                          bookName, saved->author};
}

void Bookshelf::Add() {
    const ReadingSession& session = book_.Session();
    if (session.CurrentBookName.empty()) {
        view_.Messages().ShowMessage(NotAddedMessage(), Gb("提示"));
        return;
    }
    // A count of -1 (the test could not run) refuses too.
    if (store_.CountOf(session.CurrentBookName, session.CurrentSiteName) != 0) {
        view_.Messages().ShowMessage(NotAddedMessage(), Gb("提示"));
        return;
    }
    store_.Add({session.CurrentBookName, session.CurrentAuthor, session.CurrentBookId,
                session.CurrentChapterTitle, session.CurrentBookSubId,
                NumberToText(session.CurrentChapterIndex), session.CurrentSiteName});
    SaveCurrentPlace();
    Refresh();
    view_.Messages().ShowMessage(Gb("添加成功"), Gb("提示"));
}

// Deletes the first entry that matches the selected row's book and site; no row selected reads
// two empty names, which normally match nothing.
void Bookshelf::DeleteSelected() {
    const auto [bookName, siteName] = SelectedKey();
    store_.Delete(bookName, siteName);
    // A book shelved again starts from the top of its chapter.
    (void)ForgetChapterPlace(placeFile_, siteName, bookName);
    Refresh();
}

void Bookshelf::LoadSelected() {
    const auto [bookName, siteName] = SelectedKey();
    KeepPlace();
    // No entry reads as one with every field empty, as the record set's empty snapshot did; the
    // selected row still names the book and its site.
    ShelfEntry saved = store_.Find(bookName, siteName).value_or(ShelfEntry{});
    saved.bookName = bookName;
    saved.siteName = siteName;
    const std::optional<ChapterPlace> place = LoadChapterPlace(placeFile_, siteName, bookName);
    // The entry's own site, not the one selected in the chooser, gives the addresses.
    const SiteProfile profile = FindSiteProfile(siteStore_, siteName);
    view_.SetPanelVisible(Panel::Bookshelf, false);
    view_.SetBookName(bookName);
    // The entry's site is selected in the chooser when the chooser has it, so the next search
    // goes there; the book itself reads the profile its session holds.
    search_.SelectSite(siteName);
    book_.OpenShelved(saved, profile, place);
}

// Runs at the end of every chapter display: a book that is not on the shelf changes nothing.
void Bookshelf::ChapterShown() {
    const ReadingSession& session = book_.Session();
    const int shelved = store_.CountOf(session.CurrentBookName, session.CurrentSiteName);
    if (shelved == 0)
        return;
    if (store_.WriteBookmark(session.CurrentBookName, session.CurrentSiteName,
                             session.CurrentChapterTitle, session.CurrentChapterIndex))
        SaveCurrentPlace();
    Refresh();
}

bool Bookshelf::Shelved() const {
    const ReadingSession& session = book_.Session();
    for (const ShelfEntry& entry : listed_)
        if (entry.bookName == session.CurrentBookName && entry.siteName == session.CurrentSiteName)
            return true;
    return false;
}

void Bookshelf::KeepPlace() {
    if (Shelved())
        SaveCurrentPlace();
}

// The entry now belongs to the other site, whose chapter opens at its top.
void Bookshelf::BookMoved(const Text& oldSite, const FoundBook& target) {
    const Text& bookName = book_.Session().CurrentBookName;
    if (store_.MoveToSite(bookName, oldSite, target.siteName, target.id, target.subId))
        (void)ForgetChapterPlace(placeFile_, oldSite, bookName);
}

// Nothing is written before a chapter of the book has been shown. The place goes to comfort.db
// alone: db1.mdb is not touched. A file that cannot be written loses the place, not the bookmark.
void Bookshelf::SaveCurrentPlace() {
    const ReadingSession& session = book_.Session();
    const ChapterPlace& place = session.CurrentPlace;
    if (session.CurrentBookName.empty() || place.chapter < 0 ||
        place.chapter != session.CurrentChapterIndex)
        return;
    (void)SaveChapterPlace(placeFile_, session.CurrentSiteName, session.CurrentBookName, place);
}

// Only the book name is looked for here, whatever the site; the close goes ahead in any case.
void Bookshelf::OfferShelvingOnClose() {
    if (store_.CountNamed(book_.Session().CurrentBookName) != 0)
        return;
    if (view_.Messages().AskYesNo(Gb("不存在此图书，是否加入书架？"), Gb("提示")))
        Add();
}

} // namespace veltrane
