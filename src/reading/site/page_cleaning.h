#pragma once
// Cleaning a cut title or body: every match of each cleaning pattern (one per line of the
// profile's field) is removed, in the order of the lines, with the options of every other pattern
// of a profile (letter case ignored, not multiline).

#include "text/text.h"

#include <vector>

namespace veltrane {

// The patterns of a field, one per line ("\r\n" or "\n"); empty lines are skipped unless
// `keepEmpty` (the text after the last line break counts as a line only when not empty).
[[nodiscard]] std::vector<Text> PatternLines(const Text& field, bool keepEmpty = false);

// `cut` with every match of each pattern removed. A pattern that does not compile removes
// nothing, and so does one whose removal would leave nothing (or only blanks) of a cut that held
// more: a cleaning pattern is there to take out ads and notes, and one that takes the whole
// chapter (".*") is a mistake in the profile, not a chapter without text. A run stopped by a
// limit or by its time budget removes nothing either.
[[nodiscard]] Text CleanCut(Text cut, const Text& patterns);

// Whether removing the matches of `pattern` from a non-blank `cut` leaves only blanks: the check
// reports such a pattern, since CleanCut does not apply it.
[[nodiscard]] bool RemovesEverything(const Text& cut, const Text& pattern);

} // namespace veltrane
