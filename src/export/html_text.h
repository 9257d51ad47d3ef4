#pragma once
// The text a reader sees in a piece of site HTML, as plain UTF-8: entities decoded, runs of
// white space collapsed as a browser does, <br> a line break, a paragraph or other block on lines
// of its own, scripts and the like left out. A no-break space becomes a plain space, so the
// indent that sites make of them survives.

#include <string>
#include <string_view>

namespace veltrane {

// Lines joined with '\n', without blank lines at either end.
[[nodiscard]] std::string PlainTextFromHtml(std::string_view utf8);
// The same text on one line (line breaks become spaces), for titles.
[[nodiscard]] std::string OneLineFromHtml(std::string_view utf8);

} // namespace veltrane
