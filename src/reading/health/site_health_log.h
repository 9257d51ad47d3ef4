#pragma once
// The kept results of checking the sites: site_health.db beside sk.mdb, one row per site with
// its last check. Kept apart from sk.mdb, which holds only the profiles and is copied from the
// installed one; a later check of a site replaces its row.

#include "reading/health/site_health.h"
#include "store/data_files.h"

#include <memory>
#include <string>
#include <vector>

namespace veltrane {

// The file of kept results for the sk.mdb at `siteDatabase`.
[[nodiscard]] std::string SiteHealthFileBeside(const std::string& siteDatabase);
// Every kept result of the sites beside `siteDatabase`; none when there is no file or it cannot
// be read.
[[nodiscard]] std::vector<SiteHealth> LoadKeptSiteHealth(const std::string& siteDatabase);

class SiteHealthLog {
public:
    SiteHealthLog();
    ~SiteHealthLog();
    SiteHealthLog(const SiteHealthLog&) = delete;
    SiteHealthLog& operator=(const SiteHealthLog&) = delete;

    // Opens the file, creating it and its table when missing. False when it cannot, or when it
    // holds tables of another program (left exactly as it is; LastError says so).
    [[nodiscard]] bool Open(const std::string& path);
    // Replaces the kept row of each site, all in one transaction.
    [[nodiscard]] bool Keep(const std::vector<SiteHealth>& results);
    // Every kept row, by site name.
    [[nodiscard]] std::vector<SiteHealth> Load();
    [[nodiscard]] std::string LastError() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace veltrane
