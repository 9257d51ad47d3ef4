#include "reading/site/page_trail.h"

#include "regex/regex_object.h"
#include "web/url_resolve.h"

#include <algorithm>

namespace veltrane {
namespace {

// The address as a browser would request it, so that "a/./2.html" and "a/2.html#top" count as
// the same page; an address that does not resolve is kept as it stands.
Text Normalised(const Text& url) {
    const Text resolved = ResolveUrl(url, Text());
    return resolved.empty() ? url : resolved;
}

} // namespace

Text NextPageAddress(const Text& page, const Text& pageUrl, const Text& pattern) {
    if (pattern.empty())
        return {};
    RegexObject regex;
    if (!regex.Create(pattern, true, false, false) || regex.Execute(page) == 0)
        return {};
    const Text found = regex.SubMatchText(1, 1);
    return found.empty() ? Text() : ResolveUrl(pageUrl, found);
}

PageTrail::PageTrail(const Text& firstUrl, const Text& nextPagePattern, int maxPages)
    : pattern_(nextPagePattern), maxPages_(maxPages), current_(firstUrl) {}

Text PageTrail::Follow(const Text& page) {
    if (end_ != TrailEnd::Running)
        return {};
    ++pagesRead_;
    read_.push_back(Normalised(current_));
    const Text next = NextPageAddress(page, current_, pattern_);
    if (next.empty()) {
        end_ = TrailEnd::NoNextPage;
    } else if (std::find(read_.begin(), read_.end(), Normalised(next)) != read_.end()) {
        end_ = TrailEnd::Repeated;
    } else if (!SameServer(next, current_)) {
        end_ = TrailEnd::OtherServer;
    } else if (pagesRead_ >= maxPages_) {
        end_ = TrailEnd::PageLimit;
    }
    if (end_ != TrailEnd::Running) {
        notFollowed_ = next;
        return {};
    }
    current_ = next;
    return next;
}

} // namespace veltrane
