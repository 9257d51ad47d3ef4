#include "reading/shelf/placeholder_chapter.h"

#include "regex/regex_object.h"

namespace veltrane {

bool KnowsPlaceholders(const SiteProfile& profile) {
    return !profile.placeholderPattern.empty();
}

// Run with the options of the profile's cleaning patterns.
bool IsPlaceholderBody(const SiteProfile& profile, const Text& body) {
    if (!KnowsPlaceholders(profile))
        return false;
    RegexObject regex;
    if (!regex.Create(profile.placeholderPattern, true, false, false) || !regex.Compiles())
        return false;
    return regex.Execute(body) > 0;
}

} // namespace veltrane
