#pragma once
// Turns the reader's address texts into the absolute URLs libcurl is given. The address is split
// by UrlHost, UrlPort and UrlPath exactly as everywhere else; only the bytes a request line
// cannot carry (controls, blanks, bytes of 0x7f and above) are percent-encoded, and the fragment
// stays with the client, as it does in every browser.

#include "text/text.h"

#include <optional>
#include <string>
#include <string_view>

namespace veltrane {

// The bytes a request line cannot carry (controls, blanks, bytes of 0x7f and above) written as
// %XX escapes in upper case; every other byte as it is.
[[nodiscard]] std::string EscapeForRequestLine(std::string_view bytes);

// The URL to request for `url`, or nothing when it names no host or port that can be reached.
[[nodiscard]] std::optional<std::string> WireUrl(const Text& url);

// Where a redirection answer's Location leads from `current` (relative locations resolved),
// or nothing when it is empty, malformed or leaves http and https.
[[nodiscard]] std::optional<std::string> RedirectTarget(const std::string& current,
                                                        const std::string& location);

} // namespace veltrane
