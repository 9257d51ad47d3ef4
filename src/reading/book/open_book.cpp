#include "reading/book/open_book.h"

#include <utility>

namespace veltrane {

OpenBook::OpenBook(ReaderView& view, std::function<PageChoices()> choices, std::string chapterFile)
    : view_(view), choices_(std::move(choices)), chapterFile_(std::move(chapterFile)) {}

// Where the view says the reader stands belongs to the chapter shown now.
void OpenBook::NotePlace(double fraction, std::string paragraph) {
    session_.CurrentPlace =
        KeptPlace({session_.CurrentChapterIndex, fraction, std::move(paragraph)});
}

// The number changes as if a newer book had started: every running catalogue load and chapter
// display then finds itself overtaken and stops.
void OpenBook::Abandon() {
    ++catalogueRun_;
    readAhead_.Drop();
}

} // namespace veltrane
