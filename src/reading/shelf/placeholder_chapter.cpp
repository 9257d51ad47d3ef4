/*
 * Decides whether a cleaned chapter body is a placeholder by running the profile's placeholder
 * pattern over it. KnowsPlaceholders gates everything, IsPlaceholderBody folds ReadPlaceholder's
 * three-way verdict into yes or no (a stopped run counts as no), and PlaceholderPatternStoppedText
 * words the stopped case for the reader.
 */
#include "reading/shelf/placeholder_chapter.h"

#include "regex/regex_object.h"
#include "text/codepage.h"

namespace veltrane {

bool KnowsPlaceholders(const SiteProfile& profile) {
    return !profile.placeholderPattern.empty();
}

bool IsPlaceholderBody(const SiteProfile& profile, const Text& body) {
    return ReadPlaceholder(profile, body) == PlaceholderVerdict::Placeholder;
}

// Run with the options of the profile's cleaning patterns.
PlaceholderVerdict ReadPlaceholder(const SiteProfile& profile, const Text& body) {
    if (!KnowsPlaceholders(profile))
        return PlaceholderVerdict::Real;
    RegexObject regex;
    // A pattern that cannot be built or does not compile reads every body as real, so a bad
    // pattern marks nothing.
    if (!regex.Create(profile.placeholderPattern, true, false, false) || !regex.Compiles())
        return PlaceholderVerdict::Real;
    const int matches = regex.Execute(body);
    // Checked before the match count, so a run cut short by its budget or a limit decides nothing
    // whatever it had matched.
    if (regex.LastRunEnd() != RegexRunEnd::Finished)
        return PlaceholderVerdict::PatternStopped;
    return matches > 0 ? PlaceholderVerdict::Placeholder : PlaceholderVerdict::Real;
}

std::string PlaceholderPatternStoppedText(const SiteProfile& profile) {
    return "占位章节正则 \"" + Gb18030ToUtf8(profile.placeholderPattern) +
           "\" ran out of time or over its limits and was not run again in this check";
}

} // namespace veltrane
