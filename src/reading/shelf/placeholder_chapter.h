#pragma once
// A chapter posted ahead of its text ("防盗章节", "手打中，请稍后") and replaced later: its body
// matches the site's 占位章节正则. An empty pattern marks nothing.

#include "reading/site/site_profile.h"
#include "text/text.h"

#include <string>

namespace veltrane {

// Whether the profile names placeholder pages at all.
[[nodiscard]] bool KnowsPlaceholders(const SiteProfile& profile);
// Whether `body` (cut and cleaned as the display shows it) is a placeholder on the profile's site.
[[nodiscard]] bool IsPlaceholderBody(const SiteProfile& profile, const Text& body);

// The same, telling a run of the pattern stopped by its time budget or a limit (which decides
// nothing) apart from a body that is real.
enum class PlaceholderVerdict { Real, Placeholder, PatternStopped };
[[nodiscard]] PlaceholderVerdict ReadPlaceholder(const SiteProfile& profile, const Text& body);
// What the reader is told when the pattern stopped: it names the pattern.
[[nodiscard]] std::string PlaceholderPatternStoppedText(const SiteProfile& profile);

} // namespace veltrane
