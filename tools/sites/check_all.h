#pragma once
// `veltrane-sites check --all`: checks every profile of sk.mdb, each as `check` checks one, and
// puts each failing site into one class. Each site's check runs as a process of this program of
// its own, at most kSitesAtOnce at a time, and is ended when its time is up, so that a site that
// hangs cannot hold the others; a site's pace holds within its own check.

#include "reading/health/site_health.h"
#include "text/text.h"

#include <QString>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace veltrane::sites {

inline constexpr int kSitesAtOnce = 8;
// A site's whole check, when its profile sets no pace.
inline constexpr std::chrono::seconds kSiteCheckTime{15};

struct CheckAllRequest {
    std::string dbFile;
    std::optional<Text> keyword; // for every site; otherwise each profile's 测试书名
    bool json = false;
    std::chrono::seconds siteTime = kSiteCheckTime;
    QString program; // this program, run once per site
};

// The time a site's check may take: the site time, plus its 请求间隔 for each page a check reads
// at least (search, chapter list, chapter).
[[nodiscard]] std::chrono::milliseconds SiteCheckTime(std::chrono::seconds siteTime,
                                                      std::chrono::milliseconds interval);

// Checks the sites and prints one line per site and a total (or one JSON document). The results
// are kept beside the database (site_health.db). Returns 0 when every site passed, 1 otherwise,
// 2 when the profiles cannot be read.
[[nodiscard]] int RunCheckAll(const CheckAllRequest& request, std::ostream& out, std::ostream& err);

} // namespace veltrane::sites
