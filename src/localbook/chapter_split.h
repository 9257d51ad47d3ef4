#pragma once
// A text file's chapters: the lines that score as titles (title_line.h) start them, judged with
// their neighbours too: a line inside dialogue scores lower, a numbered title that breaks the
// numbering's run scores lower, and a bare number ("001") counts only where the run goes on. A
// volume line followed at once by a chapter title joins that title. With a pattern of the
// reader's own, a line is a title exactly when the pattern matches it. Without any title the
// text is cut into parts (part_split.h); a chapter over kLongestChapter characters is cut the
// same way, its parts titled "title（1）", "title（2）", …; nothing is dropped.

#include "localbook/part_split.h"

#include <string>
#include <string_view>
#include <vector>

namespace veltrane::localbook {

class TitlePattern;

struct SplitChapter {
    std::string title;     // UTF-8, one line
    Paragraphs paragraphs; // views into the text split; never empty
    std::size_t chars = 0; // characters in the paragraphs
};

struct SplitResult {
    std::vector<SplitChapter> chapters;
    bool titlesFound = false; // false: the chapters are parts cut by size
};

// `text` is UTF-8 and must outlive the result. `pattern` may be null (scoring).
[[nodiscard]] SplitResult SplitChapters(std::string_view text, const TitlePattern* pattern);

} // namespace veltrane::localbook
