#pragma once
// The text of a chapter as the page shows it, which is what is read aloud: the profile's cleaning
// (already done by the cut), then the reader's replacement rules over the body, then the script
// conversion of title and body, in the order the chapter display applies them; the HTML made
// plain with the title as the first line.

#include "reading/preferences/replacement_rules.h"
#include "reading/site/chapter_cut.h"
#include "text/script_conversion.h"

#include <QString>

namespace veltrane {

// `rules` and `converter` may be null: nothing of that kind is applied.
[[nodiscard]] ChapterText ShapeChapterForDisplay(const ChapterText& chapter, const BookKey& book,
                                                 const ChapterRules* rules,
                                                 const ScriptConverter* converter);

// The title on one line, then the body's lines, without blank lines.
[[nodiscard]] QString DisplayedChapterText(const ChapterText& shaped);

} // namespace veltrane
