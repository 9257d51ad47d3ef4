/*
 * Merges several sites' search results into one list of distinct books and ranks it. Add keys each
 * openable row by its folded name and author through index_, which points into books_. A book
 * therefore keeps the place where it was first seen, while each site joins its list of sources in
 * site order. Ranked copies books_ into MergedBook values and sorts them.
 */
#include "reading/search/merged_books.h"

#include "text/codepage.h"

#include <algorithm>

namespace veltrane {
namespace {

constexpr char16_t kFullWidthFirst = 0xFF01; // '！', full-width '!'
constexpr char16_t kFullWidthLast = 0xFF5E;  // '～', full-width '~'
constexpr char16_t kFullWidthOffset = 0xFEE0;
constexpr char16_t kIdeographicSpace = 0x3000;

} // namespace

QString ComparableText(const Text& text) {
    QString folded = TextToQString(text);
    for (QChar& c : folded) {
        const char16_t u = c.unicode();
        // The full-width block maps onto ASCII by a fixed offset: 0xFF21 (full-width 'A') minus
        // 0xFEE0 gives 0x41, 'A'.
        if (u >= kFullWidthFirst && u <= kFullWidthLast)
            c = QChar(static_cast<char16_t>(u - kFullWidthOffset));
        else if (u == kIdeographicSpace)
            c = QChar(u' ');
    }
    // Trimming comes after folding, so an ideographic space at either end is removed as well.
    return folded.trimmed();
}

NameMatch MatchOfName(const Text& name, const Text& keyword) {
    const QString n = ComparableText(name);
    const QString k = ComparableText(keyword);
    // The checks run from strictest to loosest, and the first that holds decides. An empty keyword
    // makes any non-empty name a Prefix match.
    if (n.compare(k, Qt::CaseInsensitive) == 0)
        return NameMatch::Exact;
    if (n.startsWith(k, Qt::CaseInsensitive))
        return NameMatch::Prefix;
    if (n.contains(k, Qt::CaseInsensitive))
        return NameMatch::Contains;
    return NameMatch::Other;
}

void MergedBooks::Add(int siteOrder, const SearchResults& found) {
    for (int row = 0; row < static_cast<int>(found.rows.size()); ++row) {
        const std::optional<FoundBook> book = found.Book(row);
        if (!book)
            continue;
        const QString name = ComparableText(book->name);
        const QString author = ComparableText(book->author);
        // A new key is given books_.size() before the push_back, so it indexes the entry appended
        // next.
        const auto [at, added] = index_.try_emplace({name, author}, books_.size());
        if (added)
            books_.push_back({{}});
        auto& sources = books_[at->second].sources;
        // One site listing the same book twice keeps its first listing.
        const bool listed = std::any_of(sources.begin(), sources.end(),
                                        [&](const auto& s) { return s.first == siteOrder; });
        if (listed)
            continue;
        // upper_bound keeps the sources sorted by site order: orders 1 and 4 with 3 added give 1,
        // 3, 4.
        const auto place = std::upper_bound(
            sources.begin(), sources.end(), siteOrder,
            [](int order, const std::pair<int, FoundBook>& s) { return order < s.first; });
        sources.insert(place, {siteOrder, *book});
    }
}

std::vector<MergedBook> MergedBooks::Ranked(const Text& keyword) const {
    struct Ranking {
        NameMatch match;
        std::size_t sites;
        std::size_t found;
    };
    std::vector<std::pair<Ranking, MergedBook>> ranked;
    ranked.reserve(books_.size());
    for (std::size_t i = 0; i < books_.size(); ++i) {
        MergedBook book;
        for (const auto& [order, source] : books_[i].sources) {
            book.sources.push_back(source);
            book.siteOrders.push_back(order);
        }
        // Every entry got a source when it was created, so First() always has one; its name comes
        // from the lowest site order.
        const Ranking rank{MatchOfName(book.First().name, keyword), book.sources.size(), i};
        ranked.emplace_back(rank, std::move(book));
    }
    // Exact sorts before Other by enum order, and more sites come first. The unique first-found
    // index breaks every remaining tie, so the unstable sort still gives a single order.
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        if (a.first.match != b.first.match)
            return a.first.match < b.first.match;
        if (a.first.sites != b.first.sites)
            return a.first.sites > b.first.sites;
        return a.first.found < b.first.found;
    });
    std::vector<MergedBook> books;
    books.reserve(ranked.size());
    for (auto& [rank, book] : ranked)
        books.push_back(std::move(book));
    return books;
}

Text SitesCellText(const MergedBook& book) {
    const Text& first = book.First().siteName;
    if (book.sources.size() < 2)
        return first;
    return first + Gb(" 等 ") + NumberToText(static_cast<long long>(book.sources.size())) +
           Gb(" 个");
}

Text SiteNamesText(const MergedBook& book) {
    Text names;
    for (const FoundBook& source : book.sources)
        names += (names.empty() ? Text() : Gb("、")) + source.siteName;
    return names;
}

} // namespace veltrane
