#pragma once
// The shelf and the profiles of its books' sites, read through record sets of their own, as the
// update checks and the command line need them: the reader's own record sets may be in the
// middle of a workflow when a check starts.

#include "reading/shelf/shelf_entry.h"
#include "reading/site/site_profile.h"
#include "store/record_set_store.h"
#include "text/text.h"

#include <map>
#include <string>
#include <vector>

namespace veltrane {

struct ShelfWithProfiles {
    std::vector<ShelfEntry> entries;      // in the table's order
    std::map<Text, SiteProfile> profiles; // by site name, of the sites sk.mdb still has
};

// Reads db1.mdb's shelf and sk.mdb's profiles in `dataDirectory`; a file that cannot be read
// gives no entries or no profiles, and its error goes to `report`.
[[nodiscard]] ShelfWithProfiles ReadShelfWithProfiles(const std::string& dataDirectory,
                                                      RecordSetStore::ErrorReporter report = {});

} // namespace veltrane
