#pragma once
// The books every site found for one keyword, one row per book: two sites' results are the same
// book when name and author agree after trimming blanks and folding full-width letters, digits
// and signs to their ASCII forms. Rows rank by how well the name meets the keyword (the same
// name, then names that start with it, then names that contain it, then the rest), then by the
// number of sites that have the book, then by when the book was first found.

#include "reading/search/search_results.h"
#include "text/text.h"

#include <QString>

#include <map>
#include <utility>
#include <vector>

namespace veltrane {

// One book and each site that has it, in the order of the sites (the site chooser's order).
struct MergedBook {
    std::vector<FoundBook> sources;
    // Each source's site, as its place among the profiles searched (the chooser's order).
    std::vector<int> siteOrders;
    [[nodiscard]] const FoundBook& First() const { return sources.front(); }
};

// The form in which names and authors are compared: blanks trimmed, full-width forms folded.
[[nodiscard]] QString ComparableText(const Text& text);

// How a name meets the keyword, best first.
enum class NameMatch { Exact, Prefix, Contains, Other };
[[nodiscard]] NameMatch MatchOfName(const Text& name, const Text& keyword);

class MergedBooks {
public:
    // The openable books of `found`, from the site at `siteOrder` in the chooser.
    void Add(int siteOrder, const SearchResults& found);
    [[nodiscard]] std::vector<MergedBook> Ranked(const Text& keyword) const;
    [[nodiscard]] int BookCount() const { return static_cast<int>(books_.size()); }

private:
    struct Entry {
        std::vector<std::pair<int, FoundBook>> sources; // with their site order
    };
    std::vector<Entry> books_;                                 // in the order first found
    std::map<std::pair<QString, QString>, std::size_t> index_; // name and author to book
};

// The text of the "书库" column: the first site's name, and how many have it when more than one
// ("演示书库 等 3 个").
[[nodiscard]] Text SitesCellText(const MergedBook& book);
// Every site that has the book, in the chooser's order: "甲站、乙站、丙站".
[[nodiscard]] Text SiteNamesText(const MergedBook& book);

} // namespace veltrane
