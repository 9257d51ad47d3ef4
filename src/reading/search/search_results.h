#pragma once
// What a book search found on one site, as its four patterns gave it. The author pattern makes
// the rows; the id and sub-id patterns are read as lists of their own, since a site may list
// more or fewer of them than authors: a row is a book that can be opened only when an id and a
// sub-id stand at its position.

#include "reading/site/site_profile.h"
#include "text/text.h"

#include <optional>
#include <string>
#include <vector>

namespace veltrane {

// One result that can be opened.
struct FoundBook {
    Text name;
    Text author;
    Text id;
    Text subId;
    Text siteName;
    bool operator==(const FoundBook&) const = default;
};

// One row of the results, as the author and name patterns gave it.
struct ResultRow {
    Text name; // the row's number (1-based) when the name pattern matched fewer times
    Text author;
    bool operator==(const ResultRow&) const = default;
};

struct SearchResults {
    Text siteName;
    SiteProfile profile;         // the profile the search went out with
    std::vector<ResultRow> rows; // one per match of the author pattern
    std::vector<Text> bookIds;   // every match of the id pattern, rows or not
    std::vector<Text> bookSubIds;
    // The field name of the pattern (作者正则, …) that ran over its time budget or the engine's
    // limits: it and the passes after it found nothing, and none of them was run.
    std::string stoppedPattern;

    // A search found something when the id pattern matched, even with no row to show.
    [[nodiscard]] bool FoundAny() const { return !bookIds.empty(); }
    // Row `row` as a book; nothing when it is no row or lacks an id or a sub-id.
    [[nodiscard]] std::optional<FoundBook> Book(int row) const;
};

} // namespace veltrane
