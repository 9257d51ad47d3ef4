#pragma once
// A process-wide detour for replaying recorded exchanges: every connection the fetcher opens goes
// to one port of 127.0.0.1, whatever host and port the address names. The address, the request
// line, the Host line and the referrer stay exactly as they would be; only where the bytes go
// changes. An https address is fetched there as plain http (a loopback server has no
// certificate for the recorded host), with the host, port, path and query it names.

#include <curl/curl.h>

#include <optional>
#include <string>

namespace veltrane {

// Routes every later connection to 127.0.0.1:`port`; nothing: connections go where the addresses
// say, as usual. Set and cleared from the fetching thread, between fetches.
void RouteConnectionsToLoopback(std::optional<unsigned short> port);

// The URL to hand to libcurl for `url`: itself, or under a route its http form.
[[nodiscard]] std::string RoutedUrl(const std::string& url);
// The CURLOPT_CONNECT_TO list of the route, or null when there is none. Lives until the route
// changes.
[[nodiscard]] curl_slist* RoutedConnections();

} // namespace veltrane
