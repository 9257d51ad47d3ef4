#pragma once
// A chapter posted ahead of its text ("防盗章节", "手打中，请稍后") and replaced later: its body
// matches the site's 占位章节正则. An empty pattern marks nothing.

#include "reading/site/site_profile.h"
#include "text/text.h"

namespace veltrane {

// Whether the profile names placeholder pages at all.
[[nodiscard]] bool KnowsPlaceholders(const SiteProfile& profile);
// Whether `body` (cut and cleaned as the display shows it) is a placeholder on the profile's site.
[[nodiscard]] bool IsPlaceholderBody(const SiteProfile& profile, const Text& body);

} // namespace veltrane
