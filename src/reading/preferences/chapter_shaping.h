#pragma once
// What the reader's own choices make of a chapter on its way to the page, to an export and to the
// voice that reads it aloud: the replacement rules over the body (after the profile's cleaning, in
// the script the site wrote, so a rule written for it still matches), then the script conversion
// of title and body. Rules touch the body only: the title is the catalogue's and the chapter
// list's as well.

#include "reading/preferences/replacement_rules.h"
#include "reading/site/chapter_cut.h"
#include "store/offline_book.h"
#include "text/script_conversion.h"

#include <vector>

namespace veltrane {

// `rules` and `converter` may be null: nothing of that kind is applied. `applied`, when given,
// tells which rules were left out of this chapter.
[[nodiscard]] ChapterText ShapeChapter(const ChapterText& chapter, const BookKey& book,
                                       const ChapterRules* rules, const ScriptConverter* converter,
                                       RulesApplied* applied = nullptr);

// What shaping a whole book for an export left out.
struct BookShaping {
    int chaptersLeftOut = 0; // chapters in which some rule was not used
    int stoppedRuns = 0;     // rule runs stopped by their time, limits or cap
    std::vector<int> spent;  // lines of rules that stopped once and were not run again
    Text notice;             // the reader's words; empty when nothing was left out
};

// Every chapter of `book` shaped in place, as one step: a rule that runs out of time (or grows
// past its cap) in one chapter is not run over the chapters after it, so a backtracking rule
// costs one run budget per export, not one per chapter.
[[nodiscard]] BookShaping ShapeBook(OfflineBook& book, const ChapterRules* rules,
                                    const ScriptConverter* converter);

} // namespace veltrane
