#pragma once
// The request a book search sends, as the site profile describes it: a form POST (the default),
// or a GET with the keyword in the query or in the address's path; the keyword encoded in the
// site's encoding (GBK, or UTF-8).

#include "reading/site/site_profile.h"
#include "text/text.h"

#include <optional>

namespace veltrane {

struct SearchRequest {
    Text url;
    Text method;              // "POST" or "GET"
    std::optional<Text> body; // the form, for a POST
    bool operator==(const SearchRequest&) const = default;
};

// The form text when 搜索参数 is empty: the search form as sites have long taken it.
[[nodiscard]] Text DefaultSearchForm();

// The keyword's bytes in the site's encoding, percent-encoded byte by byte except the unreserved
// ASCII characters; as a form value a blank becomes '+', as a path segment "%20", so that '/',
// '?', '#', '&', '=', '+' and '%' in a keyword cannot change the address or the form.
[[nodiscard]] Text EncodeKeywordForForm(const Text& keyword, const SiteProfile& profile);
[[nodiscard]] Text EncodeKeywordForPath(const Text& keyword, const SiteProfile& profile);

// The search for `keyword` (the book name as typed, in the code page). The placeholder 搜索关键字
// in 搜索参数 takes the form-encoded keyword; in 书库网站搜索页地址 it takes the keyword encoded as
// a path segment. For a GET, 搜索参数 follows the address after '?' ('&' when the address has a
// '?' already); empty, nothing is appended.
[[nodiscard]] SearchRequest BuildSearchRequest(const SiteProfile& profile, const Text& keyword);

} // namespace veltrane
