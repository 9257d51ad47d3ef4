#pragma once
// The demo site: a small GBK novel site that this project serves itself on 127.0.0.1, so that the
// reader can do its whole job with no internet and no site profile of its own. Routes:
//   /                          start page: every book, and the search form
//   /search.php                GET: the search form; POST "searchclass=1&searchkey=<name>"
//                              (percent-encoded GBK, '+' for a space): the results table
//   /book/<subId>/<id>/        a book's chapter list (also .../index.html)
//   /book/<subId>/<id>/<n>.html  chapter n
// Every page is GBK (GB18030) and says so in its Content-Type and in a meta tag.

#include "loopback/loopback_server.h"

#include <string>
#include <string_view>

namespace veltrane::demo {

// The port the shipped site profile points at; the run script picks a free one instead.
inline constexpr unsigned short kDefaultPort = 18086;

// Answers one request; safe to call from several server threads at once.
[[nodiscard]] HttpResponse HandleDemoRequest(const HttpRequest& request);

// Decodes a form value: "%XX" becomes that byte and '+' a space; a '%' not followed by two hex
// digits stays as it is. The bytes keep the code page the form was sent in.
[[nodiscard]] std::string DecodeFormValue(std::string_view encoded);
// The decoded value of the first field called `name` in "a=1&b=2" (a body or a query), or "".
[[nodiscard]] std::string FormField(std::string_view form, std::string_view name);

} // namespace veltrane::demo
