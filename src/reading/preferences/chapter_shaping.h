#pragma once
// What the reader's own choices make of a chapter on its way to the page, to an export and to the
// voice that reads it aloud: the replacement rules over the body (after the profile's cleaning, in
// the script the site wrote, so a rule written for it still matches), then the script conversion
// of title and body. Rules touch the body only: the title is the catalogue's and the chapter
// list's as well.

#include "reading/preferences/replacement_rules.h"
#include "reading/site/chapter_cut.h"
#include "text/script_conversion.h"

namespace veltrane {

// `rules` and `converter` may be null: nothing of that kind is applied. `applied`, when given,
// tells which rules were left out of this chapter.
[[nodiscard]] ChapterText ShapeChapter(const ChapterText& chapter, const BookKey& book,
                                       const ChapterRules* rules, const ScriptConverter* converter,
                                       RulesApplied* applied = nullptr);

} // namespace veltrane
