/*
 * Supports moving a book to another site. Chapter titles are reduced to a key with the leading
 * numbering removed, so two sites' catalogues can be matched. The other sites are searched for a
 * book with the same comparable name and author, and each hit's catalogue is read to report its
 * chapter count and newest title.
 */
#include "reading/book/source_candidates.h"

#include "reading/search/all_sites_requests.h"
#include "reading/search/merged_books.h"
#include "reading/site/site_reading.h"
#include "text/codepage.h"

#include <QRegularExpression>

#include <algorithm>

namespace veltrane {

QString ChapterTitleKey(const Text& title) {
    static const QRegularExpression numbering(QStringLiteral(
        "^(第\\s*[0-9零〇一二三四五六七八九十百千万两]+\\s*[章回节卷集]|[0-9]+\\s*[.、:：]?)\\s*"));
    const QString whole = ComparableText(title);
    QString key = whole;
    // For example, "第12章 风起" loses "第12章 " and keys as "风起"; "012 风起" loses "012" and the blank
    // and gives the same key.
    key.remove(numbering);
    key = key.trimmed();
    // A title that is its number alone ("第3章") is matched whole.
    return key.isEmpty() ? whole : key;
}

int MatchingChapter(const ChapterCatalogue& catalogue, const Text& title) {
    const QString wanted = ChapterTitleKey(title);
    // Only an empty title gives an empty key, and such a title matches no chapter.
    if (wanted.isEmpty())
        return -1;
    for (std::size_t k = 0; k < catalogue.entries.size(); ++k)
        if (ChapterTitleKey(catalogue.entries[k].title) == wanted)
            return static_cast<int>(k);
    return -1;
}

std::vector<OtherSite> FindOtherSites(const std::vector<SiteProfile>& profiles,
                                      const Text& currentSite, const Text& name,
                                      const Text& author) {
    std::vector<SiteProfile> others;
    std::copy_if(profiles.begin(), profiles.end(), std::back_inserter(others),
                 [&](const SiteProfile& p) { return p.siteName != currentSite; });
    const EverySiteFound found = SearchEverySite(others, name);
    std::vector<OtherSite> sites;
    const QString wantedName = ComparableText(name);
    const QString wantedAuthor = ComparableText(author);
    for (const MergedBook& book : found.books.Ranked(name)) {
        // Only merged books whose first source has the same comparable name and author are kept.
        // Every source of such a book then becomes one entry.
        if (ComparableText(book.First().name) != wantedName ||
            ComparableText(book.First().author) != wantedAuthor)
            continue;
        for (const FoundBook& source : book.sources) {
            const auto profile = std::find_if(others.begin(), others.end(), [&](const auto& p) {
                return p.siteName == source.siteName;
            });
            const ChapterCatalogue catalogue = ReadCatalogue(*profile, source.id, source.subId);
            OtherSite site{source, {}, static_cast<int>(catalogue.entries.size())};
            // An empty catalogue still yields an entry, with 0 chapters and no newest title.
            if (!catalogue.entries.empty())
                site.newestChapter = catalogue.entries.back().title;
            sites.push_back(std::move(site));
        }
    }
    return sites;
}

Text OtherSiteLine(const OtherSite& site) {
    return site.book.siteName + "  " + site.newestChapter + Gb("（共 ") +
           NumberToText(site.chapters) + Gb(" 章）");
}

} // namespace veltrane
