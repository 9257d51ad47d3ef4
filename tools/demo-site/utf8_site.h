#pragma once
// 演示文库, the second demo site, under /wenku/: a UTF-8 site whose pages declare no charset,
// laid out the way many newer sites lay out theirs. Routes:
//   /wenku/                          start page
//   /wenku/search?q=<name>           GET search, the name percent-encoded in UTF-8
//   /wenku/book/<subId>/<id>/        chapter list: a "最新章节" block of the newest chapters,
//                                    then every chapter, each linked from the root
//   /wenku/book/<subId>/<id>/<n>.html, <n>_<p>.html
//                                    chapter n, page p (a chapter runs over two or three
//                                    pages, linked by "下一页"); an ad line and a watermark sit
//                                    in the text, a "本章未完" note ends every page but the last

#include "loopback/loopback_server.h"

#include <string_view>

namespace veltrane::demo {

inline constexpr std::string_view kUtf8SitePrefix = "/wenku/";
inline constexpr std::string_view kUtf8SiteName = "演示文库";

// The pages chapter n of a book runs over.
[[nodiscard]] int Utf8SitePageCount(int chapter);

[[nodiscard]] HttpResponse HandleUtf8SiteRequest(std::string_view path, std::string_view query);

} // namespace veltrane::demo
