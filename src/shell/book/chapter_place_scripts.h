#pragma once
// The scripts that read and restore the reader's place in the chapter page. They run in the
// application's world (the page's own scripts are off) and treat each run of text between tags
// as a paragraph: a <p>, or a line between <br>s. A paragraph is known by its first characters
// with all white space taken out, so indents and entities do not matter.

#include "reading/book/chapter_place.h"

#include <QString>

namespace veltrane {

// Answers [fraction, paragraph]: the view's top over the page's height, and the first
// kPlaceParagraphCharacters characters of the first paragraph that reaches into the view.
[[nodiscard]] QString ReadPlaceScript();
// Scrolls to `place` and answers how: "paragraph" when a paragraph starting with its characters
// was found (the one nearest its fraction; the exact spot when the fraction lies inside it),
// "fraction" when none was, and the page then goes as far down as the fraction says.
[[nodiscard]] QString ReturnToPlaceScript(const ChapterPlace& place);

} // namespace veltrane
