#pragma once
// The scripts reading aloud runs in the chapter page, in the application's world (the page's own
// scripts are off). A line is a text node with something in it other than white space; the text
// read aloud is the lines joined by line breaks, the title first.

#include <QPoint>
#include <QString>

#include <optional>

namespace veltrane {

// Answers [lines, start]: every line's text, and the line to start at: the one at `clicked`
// (view coordinates) or the first below it (the last line, below them all) when given, else the
// first that reaches into the view.
[[nodiscard]] QString ReadLinesScript(std::optional<QPoint> clicked);
// Highlights `sentence` as the page's selection and scrolls it into view when it is not. It is
// looked for after the sentence marked last, white space not counting, then from the top (a
// page shown anew). Answers the text selected, empty when it was not found.
[[nodiscard]] QString MarkSentenceScript(const QString& sentence);
// Takes the highlight away.
[[nodiscard]] QString ClearMarkScript();

} // namespace veltrane
