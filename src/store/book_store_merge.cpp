#include "store/book_store_merge.h"

#include <deque>
#include <map>

namespace veltrane {
namespace {

using Waiting = std::map<Text, std::deque<std::size_t>>;

// Gives each read row not placed yet the first stored row of its key that is still free.
void Take(const Waiting& waiting, const std::vector<ReadCatalogueRow>& read,
          Text ReadCatalogueRow::*key, std::vector<int>& takes, std::vector<int>& takenBy) {
    Waiting free = waiting;
    for (std::size_t j = 0; j < read.size(); ++j) {
        if (takes[j] != -1)
            continue;
        const auto it = free.find(read[j].*key);
        if (it == free.end())
            continue;
        while (!it->second.empty() && takenBy[it->second.front()] != -1)
            it->second.pop_front();
        if (it->second.empty())
            continue;
        const std::size_t s = it->second.front();
        it->second.pop_front();
        takes[j] = static_cast<int>(s);
        takenBy[s] = static_cast<int>(j);
    }
}

} // namespace

std::vector<MergedCatalogueRow> MergeCatalogue(const std::vector<StoredCatalogueRow>& stored,
                                               const std::vector<ReadCatalogueRow>& read) {
    std::vector<int> takes(read.size(), -1);     // stored position taken by each read row
    std::vector<int> takenBy(stored.size(), -1); // read row taking each stored row
    Waiting byAddress;
    Waiting byTitle;
    for (std::size_t s = 0; s < stored.size(); ++s) {
        byAddress[stored[s].address].push_back(s);
        if (stored[s].hasText)
            byTitle[stored[s].title].push_back(s);
    }
    Take(byAddress, read, &ReadCatalogueRow::address, takes, takenBy);
    Take(byTitle, read, &ReadCatalogueRow::title, takes, takenBy);

    // Stored copies no read row took, each after the read row that took the stored row before it.
    std::vector<std::vector<std::size_t>> kept(read.size() + 1);
    std::size_t slot = 0;
    for (std::size_t s = 0; s < stored.size(); ++s) {
        if (takenBy[s] != -1)
            slot = static_cast<std::size_t>(takenBy[s]) + 1;
        else if (stored[s].hasText)
            kept[slot].push_back(s);
    }
    std::vector<MergedCatalogueRow> merged;
    const auto keep = [&](std::size_t at) {
        for (std::size_t s : kept[at])
            merged.push_back({-1, stored[s].index});
    };
    keep(0);
    for (std::size_t j = 0; j < read.size(); ++j) {
        merged.push_back({static_cast<int>(j),
                          takes[j] == -1 ? -1 : stored[static_cast<std::size_t>(takes[j])].index});
        keep(j + 1);
    }
    return merged;
}

} // namespace veltrane
