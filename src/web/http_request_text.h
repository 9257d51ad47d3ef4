#pragma once
// What a fetch puts into its request before any transport sees it: the verb and the header text.
// Both are pure functions of the caller's arguments, so they are the same whatever client
// carries them.

#include "text/text.h"

#include <string>
#include <vector>

namespace veltrane {

inline constexpr const char* kHttpUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

// "POST" in any letter case is kept as spelled ("post" is sent as "post"); anything else is "GET".
[[nodiscard]] Text HttpVerb(const Text& method);

// The caller's lines first, then each default line (accept, referrer, language) unless its name
// with colon and blank already occurs anywhere in the text, letter case ignored; for a verb other
// than GET with a non-empty body, the form content type and content length lines, always. The
// referrer carries the address escaped as the request line carries it, so that no byte of an
// address can end a header line or start another.
[[nodiscard]] Text HttpHeaderText(const Text& url, const Text& extraHeaders, const Text& verb,
                                  const Text& body);

// The header text as separate lines, without their line ends. A lone CR or LF ends a line too
// and empty lines are dropped: no text can end the header block early or smuggle a body in.
[[nodiscard]] std::vector<std::string> HttpHeaderLines(const Text& headerText);

} // namespace veltrane
