/*
 * Reads the shelf from the reader's database, then looks up each entry's site profile in the site
 * database. A profile with an empty site name is left out, and for a site shared by several
 * entries emplace keeps the first profile found.
 */
#include "reading/shelf/shelved_books.h"

#include "reading/shelf/shelf_store.h"
#include "store/data_files.h"

#include <utility>

namespace veltrane {

ShelfWithProfiles ReadShelfWithProfiles(const std::string& dataDirectory,
                                        RecordSetStore::ErrorReporter report) {
    ShelfWithProfiles shelf;
    RecordSetStore readerStore(report);
    readerStore.Connect(dataDirectory + "/" + kReaderDatabaseFile);
    shelf.entries = ShelfStore(readerStore).Entries();
    // The reporter is copied into the first store and moved only into this last one.
    RecordSetStore siteStore(std::move(report));
    siteStore.Connect(dataDirectory + "/" + kSiteDatabaseFile);
    for (const ShelfEntry& entry : shelf.entries)
        if (SiteProfile profile = FindSiteProfile(siteStore, entry.siteName);
            !profile.siteName.empty())
            shelf.profiles.emplace(entry.siteName, std::move(profile));
    return shelf;
}

} // namespace veltrane
