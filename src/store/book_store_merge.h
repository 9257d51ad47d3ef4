#pragma once
// How a catalogue read anew is laid over the stored one, so that a copy never shrinks because a
// site glitched. A new row takes the stored row of the same address (its copy stays), or else a
// stored row with a copy and the same title (its copy stays until the new address answers). A
// stored row with a copy that no new row takes stays in the book as no longer listed, right after
// the row it followed; a stored row without a copy that no new row takes goes.

#include "text/text.h"

#include <vector>

namespace veltrane {

struct StoredCatalogueRow {
    int index = 0; // the stored row
    Text title;
    Text address;
    bool hasText = false;
};

struct ReadCatalogueRow {
    Text title;
    Text address;
};

// One row of the merged catalogue: the new row it shows (-1 for a stored row no longer listed)
// and the stored row it keeps (-1 for a row without a stored one).
struct MergedCatalogueRow {
    int readRow = -1;
    int storedIndex = -1;

    bool operator==(const MergedCatalogueRow&) const = default;
};

// The merged catalogue in order; stored rows not named in it are dropped.
[[nodiscard]] std::vector<MergedCatalogueRow>
MergeCatalogue(const std::vector<StoredCatalogueRow>& stored,
               const std::vector<ReadCatalogueRow>& read);

} // namespace veltrane
