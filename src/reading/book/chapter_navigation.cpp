#include "reading/book/open_book.h"

#include "reading/reader_view.h"
#include "reading/site/catalogue_cut.h"
#include "text/codepage.h"

namespace veltrane {
namespace {

// A move that would leave the catalogue is refused like a move at either end: showing a chapter
// that is not in it would only fetch the bare chapter address and write a bookmark no row
// stands for.
bool IsChapter(const ChapterCatalogue& catalogue, int k) {
    return k >= 0 && static_cast<std::size_t>(k) < catalogue.entries.size();
}

// The chapter a move starts from: the one shown when it is in the catalogue, else the selected
// row. A chapter shown outside it (a saved index of -1) is not in it either, so the move never
// clears the selection it starts from.
int MoveOrigin(const ChapterCatalogue& catalogue, const ListView& list, int currentChapter) {
    return IsChapter(catalogue, currentChapter) ? currentChapter : list.SelectedRow();
}

int LastChapter(const ChapterCatalogue& catalogue) {
    return static_cast<int>(catalogue.entries.size()) - 1;
}

} // namespace

// The end test looks at the selected row; the move itself starts from the chapter shown.
void OpenBook::NextChapter() {
    ListView& list = view_.ChapterList();
    const ChapterCatalogue& catalogue = session_.Catalogue;
    const int target = MoveOrigin(catalogue, list, session_.CurrentChapterIndex) + 1;
    if (list.SelectedRow() == LastChapter(catalogue) || !IsChapter(catalogue, target)) {
        view_.Messages().ShowMessage(Gb("这已经是最后一章了!"), Gb("错误信息"));
        return;
    }
    list.SelectRow(target - 1);
    ShowChapter(target);
    // Displays started meanwhile by other keys may have finished before this one; the
    // selection goes to the chapter now shown, so it never drifts from the page.
    list.SelectRow(session_.CurrentChapterIndex);
}

void OpenBook::PreviousChapter() {
    ListView& list = view_.ChapterList();
    const ChapterCatalogue& catalogue = session_.Catalogue;
    const int s = list.SelectedRow();
    const int target = MoveOrigin(catalogue, list, session_.CurrentChapterIndex) - 1;
    if (s == 0 || s == -1 || !IsChapter(catalogue, target)) {
        view_.Messages().ShowMessage(Gb("这已经是第一章了!"), Gb("错误信息"));
        return;
    }
    list.SelectRow(target + 1);
    ShowChapter(target);
    list.SelectRow(session_.CurrentChapterIndex);
}

// The activated row is the selected one; with none (the list was emptied meanwhile) there is
// nothing to show.
void OpenBook::OnChapterActivated() {
    const int row = view_.ChapterList().SelectedRow();
    if (row >= 0)
        ShowChapter(row);
}

} // namespace veltrane
