#pragma once
// `veltrane-book speak`: a book read aloud into an audiobook, one FLAC file per chapter (the
// title spoken first), named by the chapter's number and title. The chapters come from the
// stored copy in books.db where it holds them, else from the site; what is spoken is what the
// reader shows, after the reader's replacement rules and script (comfort.db), with the voice of
// the reader's settings (reader.ini).

#include "text/text.h"

#include <optional>
#include <ostream>
#include <string>

namespace veltrane::book {

struct SpeakCommand {
    std::string dataDirectory;
    Text siteName;
    Text bookName;
    int firstChapter = 1; // 1-based, inclusive
    std::optional<int> lastChapter;
    std::string outDirectory;
};

// Parses "A-B" (1-based, A <= B) into the command; false when it is not such a range.
[[nodiscard]] bool ParseChapterRange(const std::string& range, SpeakCommand& command);

// Exit 0 when every chapter was written, 1 when one failed or the book could not be had.
[[nodiscard]] int RunSpeak(const SpeakCommand& command, std::ostream& out, std::ostream& err);

} // namespace veltrane::book
