#include "connection_route.h"

#include "curl_session.h"

namespace veltrane {
namespace {

CurlList& Route() {
    static CurlList route;
    return route;
}

} // namespace

void RouteConnectionsToLoopback(std::optional<unsigned short> port) {
    // An empty host and port match every address.
    Route().reset(port
                      ? curl_slist_append(nullptr, ("::127.0.0.1:" + std::to_string(*port)).c_str())
                      : nullptr);
}

std::string RoutedUrl(const std::string& url) {
    // Without a port, the http form keeps the host as it stands, so the Host line is the one the
    // https request would carry; the route takes any port to the loopback server anyway.
    constexpr std::string_view kSecure = "https://";
    if (!Route() || url.compare(0, kSecure.size(), kSecure) != 0)
        return url;
    return "http://" + url.substr(kSecure.size());
}

curl_slist* RoutedConnections() {
    return Route().get();
}

} // namespace veltrane
