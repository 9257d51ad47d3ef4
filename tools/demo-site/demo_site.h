#pragma once
// The demo sites: three small novel sites that this project serves itself on 127.0.0.1, from one
// process and one port, so that the reader can do its whole job with no internet. Each lays its
// pages out differently, as real sites do, and each has its profile in profiles/:
//   /        演示书库 (profiles/demo-site.json): GBK, searched by a form POST
//   /wenku/  演示文库 (profiles/demo-site-2.json): UTF-8 without a declared charset, searched by
//            GET, a "latest chapters" block ahead of the list, root-relative chapter links,
//            chapters over two or three pages, an ad line and a watermark in the text
//   /shuwu/  演示书屋 (profiles/demo-site-3.json): GBK, the keyword in the search address's
//            path, a catalogue over several pages listed newest first
// The first site's routes:
//   /                          start page: every book, and the search form
//   /search.php                GET: the search form; POST "searchclass=1&searchkey=<name>"
//                              (percent-encoded GBK, '+' for a space): the results table
//   /book/<subId>/<id>/        a book's chapter list (also .../index.html)
//   /book/<subId>/<id>/<n>.html  chapter n
// Every page is GBK (GB18030) and says so in its Content-Type and in a meta tag.

#include "config/build_config.h"
#include "loopback/loopback_server.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane::demo {

// The port the shipped site profile points at; the run script picks a free one instead.
inline constexpr unsigned short kDefaultPort = kDemoSitePort;

// Answers one request; safe to call from several server threads at once.
[[nodiscard]] HttpResponse HandleDemoRequest(const HttpRequest& request);

// The pieces of `text` between separators ("/a/b/" split at '/' gives "", "a", "b", "").
[[nodiscard]] std::vector<std::string_view> Split(std::string_view text, char separator);
// A path piece made only of decimal digits, within int range; nothing otherwise.
[[nodiscard]] std::optional<int> PathNumber(std::string_view digits);
// An HTML page in GBK, declared as such in its Content-Type.
[[nodiscard]] HttpResponse GbkPage(const std::string& utf8Html, int status = 200);

// Decodes a form value: "%XX" becomes that byte and '+' a space; a '%' not followed by two hex
// digits stays as it is. The bytes keep the code page the form was sent in.
[[nodiscard]] std::string DecodeFormValue(std::string_view encoded);
// The decoded value of the first field called `name` in "a=1&b=2" (a body or a query), or "".
[[nodiscard]] std::string FormField(std::string_view form, std::string_view name);

} // namespace veltrane::demo
