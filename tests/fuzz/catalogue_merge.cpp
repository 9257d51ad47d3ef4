// The merge of a catalogue read anew into the stored one. The input makes both: part 0 the
// stored rows and part 1 the new rows, one a line as "title|address", a stored line with a '*'
// first holding a copy. Every new row is shown once, in order; no stored row is kept twice; a
// stored row with a copy is never dropped; and a new row keeps a stored row only of its address
// or, with a copy, of its title.
#include "fuzz_input.h"
#include "store/book_store_merge.h"

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace veltrane {
namespace {

template <typename Row> std::vector<Row> Rows(const std::string& text, bool stored) {
    std::vector<Row> rows;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line) && rows.size() < 200) {
        Row row;
        if constexpr (std::is_same_v<Row, StoredCatalogueRow>) {
            row.index = static_cast<int>(rows.size());
            row.hasText = stored && !line.empty() && line[0] == '*';
            if (row.hasText)
                line.erase(0, 1);
        }
        const std::size_t bar = line.find('|');
        row.title = line.substr(0, bar);
        row.address = bar == std::string::npos ? std::string() : line.substr(bar + 1);
        rows.push_back(row);
    }
    return rows;
}

void Check(const std::vector<StoredCatalogueRow>& stored,
           const std::vector<ReadCatalogueRow>& read) {
    const std::vector<MergedCatalogueRow> merged = MergeCatalogue(stored, read);
    int nextRead = 0;
    std::set<int> kept;
    for (const MergedCatalogueRow& row : merged) {
        FUZZ_CHECK(row.readRow >= 0 || row.storedIndex >= 0);
        if (row.readRow >= 0)
            FUZZ_CHECK(row.readRow == nextRead++);
        if (row.storedIndex < 0)
            continue;
        FUZZ_CHECK(row.storedIndex < static_cast<int>(stored.size()));
        FUZZ_CHECK(kept.insert(row.storedIndex).second);
        const StoredCatalogueRow& old = stored[static_cast<std::size_t>(row.storedIndex)];
        if (row.readRow < 0) {
            FUZZ_CHECK(old.hasText);
            continue;
        }
        const ReadCatalogueRow& now = read[static_cast<std::size_t>(row.readRow)];
        FUZZ_CHECK(old.address == now.address || (old.hasText && old.title == now.title));
    }
    FUZZ_CHECK(nextRead == static_cast<int>(read.size()));
    for (const StoredCatalogueRow& old : stored)
        if (old.hasText)
            FUZZ_CHECK(kept.count(old.index) == 1);
}

} // namespace
} // namespace veltrane

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> parts = veltrane::fuzz::Parts(data, size, 2);
    veltrane::Check(veltrane::Rows<veltrane::StoredCatalogueRow>(parts[0], true),
                    veltrane::Rows<veltrane::ReadCatalogueRow>(parts[1], false));
    return 0;
}
