#pragma once
// Addresses found in pages, resolved against the page's own address as a browser resolves a
// link: "http://a/b/c.html" with "d.html" gives "http://a/b/d.html", with "/e/f.html"
// "http://a/e/f.html", with "../g.html" "http://a/g.html", with "//m.a/x" "http://m.a/x".
// Works on the bytes of a Text: only the ASCII characters ":/?#." mean anything, so addresses
// with Chinese in them resolve as they stand, neither decoded nor encoded.

#include "text/text.h"

namespace veltrane {

// "http://" or "https://" at the start, in any letter case.
[[nodiscard]] bool IsAbsoluteHttpUrl(const Text& reference);
// Begins with "/" (a path from the root, or "//host/..." which keeps only the scheme).
[[nodiscard]] bool IsRootRelative(const Text& reference);

// `reference` resolved against `base`, without its fragment. Blanks around the reference and
// tabs and line breaks inside it are dropped, as browsers drop them. A base without a scheme is
// taken as http. The empty text when the result is not an http or https address (a
// "javascript:" or "mailto:" link, or an empty base).
[[nodiscard]] Text ResolveUrl(const Text& base, const Text& reference);

// Whether two addresses name the same server: host (letter case ignored) and port.
[[nodiscard]] bool SameServer(const Text& a, const Text& b);

} // namespace veltrane
