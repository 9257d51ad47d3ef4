#pragma once
// Moving the open book to another site ("换源"): the other sites that carry a book of the same
// name and author, each with its newest chapter and its number of chapters, and the chapter
// there that matches the one being read.

#include "reading/search/search_results.h"
#include "reading/site/catalogue_cut.h"
#include "reading/site/site_profile.h"
#include "text/text.h"

#include <QString>

#include <vector>

namespace veltrane {

// A chapter title as two sites' titles are compared: blanks trimmed, full-width forms folded,
// and a leading number ("第12章", "第十二回", "12.", "012 ") taken off.
[[nodiscard]] QString ChapterTitleKey(const Text& title);

// The first chapter of `catalogue` whose title matches `title`; -1 when none does.
[[nodiscard]] int MatchingChapter(const ChapterCatalogue& catalogue, const Text& title);

struct OtherSite {
    FoundBook book;
    Text newestChapter; // the title of the last chapter listed
    int chapters = 0;
};

// Every site but `currentSite` whose search for `name` finds the book of that name and author,
// in the profiles' order, each read through its profile.
[[nodiscard]] std::vector<OtherSite> FindOtherSites(const std::vector<SiteProfile>& profiles,
                                                    const Text& currentSite, const Text& name,
                                                    const Text& author);

// "乙站  第30章 风起（共 30 章）": a line of the list the reader picks from.
[[nodiscard]] Text OtherSiteLine(const OtherSite& site);

} // namespace veltrane
