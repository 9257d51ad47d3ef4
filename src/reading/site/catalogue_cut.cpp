#include "reading/site/catalogue_cut.h"

#include "reading/site/chapter_cut.h"
#include "regex/regex_object.h"

#include <algorithm>

namespace veltrane {
namespace {

// Where the section starts (1-based, after the start marker) and how long it is; the whole page
// when a marker that is set is missing.
struct Span {
    int start = 1;
    int length = 0;
};

Span SectionSpan(const Text& page, const SiteProfile& profile) {
    const Span whole{1, TextLength(page)};
    int start = 1;
    if (!profile.catalogueStart.empty()) {
        const int at = TextFind(page, profile.catalogueStart, 1);
        if (at == -1)
            return whole;
        start = at + TextLength(profile.catalogueStart);
    }
    int end = TextLength(page) + 1;
    if (!profile.catalogueEnd.empty()) {
        end = TextFind(page, profile.catalogueEnd, start);
        if (end == -1)
            return whole;
    }
    return {start, end - start};
}

// False when the pattern's run was stopped by its time budget or a limit: it found nothing.
bool AppendMatches(std::string_view section, const Text& pattern, ChapterCatalogue& catalogue) {
    RegexObject regex;
    if (!regex.Create(pattern, true, false, true))
        return true;
    const int n = regex.Execute(section);
    if (regex.LastRunEnd() != RegexRunEnd::Finished)
        return false;
    if (n == 0)
        return true;
    catalogue.matches += n;
    catalogue.groups = regex.SubMatchCount();
    if (catalogue.groups < 1)
        return true;
    for (int j = 1; j <= n; ++j)
        catalogue.entries.push_back({regex.SubMatchText(j, 1), regex.SubMatchText(j, 2), {}});
    return true;
}

void ReverseWhenNewestFirst(ChapterCatalogue& catalogue, const SiteProfile& profile) {
    if (ListsNewestFirst(profile))
        std::reverse(catalogue.entries.begin(), catalogue.entries.end());
}

} // namespace

Text ChapterCatalogue::ChapterUrl(int index) const {
    if (index >= 0 && static_cast<std::size_t>(index) < entries.size())
        return entries[static_cast<std::size_t>(index)].url;
    return ChapterPageUrl(listUrl, chapterUrlPrefix, {});
}

void SetChapterAddresses(ChapterCatalogue& catalogue, const Text& listUrl,
                         const Text& chapterUrlPrefix) {
    catalogue.listUrl = listUrl;
    catalogue.chapterUrlPrefix = chapterUrlPrefix;
    for (CatalogueEntry& entry : catalogue.entries)
        entry.url = ChapterPageUrl(listUrl, chapterUrlPrefix, entry.page);
}

std::string_view CatalogueSection(const Text& page, const SiteProfile& profile) {
    const Span span = SectionSpan(page, profile);
    return std::string_view(page).substr(static_cast<std::size_t>(span.start - 1),
                                         static_cast<std::size_t>(span.length));
}

CatalogueMarkersFound FindCatalogueMarkers(const Text& page, const SiteProfile& profile) {
    CatalogueMarkersFound found;
    int from = 1;
    if (!profile.catalogueStart.empty()) {
        const int at = TextFind(page, profile.catalogueStart, 1);
        found.start = at != -1;
        if (found.start)
            from = at + TextLength(profile.catalogueStart);
    }
    if (!profile.catalogueEnd.empty())
        found.end = TextFind(page, profile.catalogueEnd, from) != -1;
    return found;
}

ChapterCatalogue CatalogueOfPage(const Text& page, const SiteProfile& profile) {
    ChapterCatalogue catalogue;
    (void)AppendMatches(CatalogueSection(page, profile), profile.chapterPattern, catalogue);
    ReverseWhenNewestFirst(catalogue, profile);
    return catalogue;
}

CataloguePages::CataloguePages(const SiteProfile& profile, const Text& firstUrl)
    : profile_(profile), trail_(firstUrl, profile.catalogueNextPagePattern, kMaxCataloguePages) {}

// The whole catalogue is one step: a chapter pattern stopped on one page would be stopped on the
// next as well, so no further page is read and the pattern is not run again.
Text CataloguePages::Add(const Text& page) {
    if (patternStopped_)
        return {};
    if (!AppendMatches(CatalogueSection(page, profile_), profile_.chapterPattern, read_)) {
        patternStopped_ = true;
        return {};
    }
    return trail_.Follow(page);
}

ChapterCatalogue CataloguePages::Catalogue() const {
    ChapterCatalogue catalogue = read_;
    ReverseWhenNewestFirst(catalogue, profile_);
    return catalogue;
}

} // namespace veltrane
