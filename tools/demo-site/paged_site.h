#pragma once
// 演示书屋, the third demo site, under /shuwu/: a GBK site that takes the search keyword in the
// path and splits its catalogues over several pages, newest chapter first. Routes:
//   /shuwu/                           start page
//   /shuwu/search/<name>/             search, the name percent-encoded in GBK as a path segment
//   /shuwu/<subId>_<id>/              catalogue page 1: the newest chapters
//   /shuwu/<subId>_<id>/index_<p>.html  catalogue page p, older chapters; "下一页" links each
//                                     page to the next, the last page links nowhere
//   /shuwu/<subId>_<id>/<n>.html      chapter n

#include "loopback/loopback_server.h"

#include <string_view>

namespace veltrane::demo {

inline constexpr std::string_view kPagedSitePrefix = "/shuwu/";
inline constexpr std::string_view kPagedSiteName = "演示书屋";
// Chapters on one catalogue page.
inline constexpr int kPagedSiteChaptersPerPage = 40;

[[nodiscard]] HttpResponse HandlePagedSiteRequest(std::string_view path);

} // namespace veltrane::demo
