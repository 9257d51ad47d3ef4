// Laying a catalogue read anew over the stored one: which stored rows each new row keeps, which
// stored copies stay unlisted and where, and which rows go.

#include "store/book_store_merge.h"

#include <gtest/gtest.h>

namespace veltrane {
namespace {

// Stored rows "title@address" with a copy, or "title@address-" without one.
std::vector<StoredCatalogueRow> Stored(std::initializer_list<std::string> rows) {
    // Each stored row gets an id equal to its position. A trailing '-' marks a row without a copy,
    // and the substr drops that '-' from the address. For "b@2-": at = 1, size 4, length 4 - 1 - 1
    // - 1 = 1, giving address "2".
    std::vector<StoredCatalogueRow> stored;
    for (const std::string& row : rows) {
        const std::size_t at = row.find('@');
        const bool hasText = row.back() != '-';
        stored.push_back({static_cast<int>(stored.size()), row.substr(0, at),
                          row.substr(at + 1, row.size() - at - 1 - (hasText ? 0 : 1)), hasText});
    }
    return stored;
}

std::vector<ReadCatalogueRow> Read(std::initializer_list<std::string> rows) {
    std::vector<ReadCatalogueRow> read;
    for (const std::string& row : rows) {
        // Split at the first '@' into title and address. Read rows carry no copy flag.
        const std::size_t at = row.find('@');
        read.push_back({row.substr(0, at), row.substr(at + 1)});
    }
    return read;
}

struct MergeCase {
    const char* what;
    std::vector<StoredCatalogueRow> stored;
    std::vector<ReadCatalogueRow> read;
    // Each merged pair is {read index, stored id} in merged order, with -1 for a missing side.
    // {-1, 1} is stored row 1 kept but no longer listed. {1, -1} is read row 1 with no stored row
    // behind it.
    std::vector<MergedCatalogueRow> merged;
};

TEST(MergeCatalogue, KeepsEveryStoredCopyAndDropsOnlyRowsWithout) {
    // Traced cases: when stored rows a@1 and a@2 meet read rows a@2 and a@5, a@2 first takes
    // stored row 1 by address, then a@5 takes the remaining stored row 0 by title. A moved row
    // whose stored row has no copy gets no title match, and that stored row is dropped. In the
    // last case, b@2 has no copy and vanishes, while a@1 stays as {-1, 0}.
    const std::vector<MergeCase> cases = {
        {"nothing stored", {}, Read({"a@1", "b@2"}), {{0, -1}, {1, -1}}},
        {"same catalogue", Stored({"a@1", "b@2-"}), Read({"a@1", "b@2"}), {{0, 0}, {1, 1}}},
        {"a chapter inserted shifts the rest",
         Stored({"a@1", "b@2", "c@3"}),
         Read({"a@1", "x@9", "b@2", "c@3"}),
         {{0, 0}, {1, -1}, {2, 1}, {3, 2}}},
        {"moved with the same title keeps its row",
         Stored({"a@1", "b@2"}),
         Read({"a@1", "b@7"}),
         {{0, 0}, {1, 1}}},
        {"moved without a copy is a new row",
         Stored({"a@1", "b@2-"}),
         Read({"a@1", "b@7"}),
         {{0, 0}, {1, -1}}},
        {"no longer listed stays after the row it followed",
         Stored({"a@1", "b@2", "c@3", "d@4-"}),
         Read({"a@1", "c@3"}),
         {{0, 0}, {-1, 1}, {1, 2}}},
        {"no longer listed ahead of every listed one",
         Stored({"a@1", "b@2"}),
         Read({"b@2"}),
         {{-1, 0}, {0, 1}}},
        {"an address listed twice takes its stored rows in order",
         Stored({"a@1", "a@1-"}),
         Read({"a@1", "a@1", "a@1"}),
         {{0, 0}, {1, 1}, {2, -1}}},
        {"an address match comes before a title match",
         Stored({"a@1", "a@2"}),
         Read({"a@2", "a@5"}),
         {{0, 1}, {1, 0}}},
        {"a catalogue read empty keeps the copies", Stored({"a@1", "b@2-"}), {}, {{-1, 0}}},
    };
    for (const MergeCase& c : cases)
        EXPECT_EQ(MergeCatalogue(c.stored, c.read), c.merged) << c.what;
}

} // namespace
} // namespace veltrane
