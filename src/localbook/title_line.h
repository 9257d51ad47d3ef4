#pragma once
// How much one line of a text file looks like a chapter title, judged alone. The split
// (chapter_split.h) adds what needs the neighbours: dialogue around the line and the numbering's
// sequence. Lines are UTF-8.

#include <optional>
#include <string>
#include <string_view>

namespace veltrane::localbook {

enum class TitleKind {
    None,
    Chapter, // 第…章/回/节/集/篇, Chapter 12, a volume and a chapter on one line
    Volume,  // 第…卷/部 alone: numbered apart from the chapters
    Special, // 序章, 楔子, 番外 …: outside the numbering, even with a number of its own
    Numbered // 001 or 12、: weak alone, kept only where the numbering runs on
};

struct TitleLine {
    TitleKind kind = TitleKind::None;
    int score = 0;                   // kTitleThreshold and more: a title
    std::optional<long long> number; // the chapter's number, when it has one
};

// A line scoring at least this is a title.
inline constexpr int kTitleThreshold = 4;
// Longer lines (in characters) are never titles; the check costs nothing on prose.
inline constexpr std::size_t kLongestTitle = 50;

[[nodiscard]] TitleLine ScoreTitleLine(std::string_view line);

// The line without surrounding white space (ASCII, full-width and no-break spaces).
[[nodiscard]] std::string_view TrimmedLine(std::string_view line);

} // namespace veltrane::localbook
