#pragma once
// One request and its answer over libcurl, with no redirection followed. Runs on the calling
// thread through libcurl's multi interface, so that the pending window events are dispatched
// while the name is looked up, the connection opens, the request goes out and the answer is
// awaited, and before every read of the body (BodyGatherer).

#include "curl_session.h"
#include "http_rules.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

struct HttpExchangeRequest {
    std::string url;  // absolute, ready for the wire (WireUrl)
    std::string verb; // "GET" or a spelling of POST
    std::vector<std::string>
        headerLines;                  // sent exactly so, in this order, after Host and User-Agent
    std::string body;                 // sent when the verb is not GET and it is not empty
    std::optional<std::string> proxy; // the proxy server; absent: a direct connection
    std::chrono::milliseconds timeout = kDefaultHttpTimeout;
    // The end of the whole fetch: the transfer fails there, however it moves.
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    // Asked while the transfer waits; true ends it as a failed transfer.
    std::function<bool()> abandoned;
};

struct HttpExchangeAnswer {
    long status = 0; // 0 when no answer came
    bool headersComplete = false;
    std::string headerBlock; // status line and header lines, each ended by CR LF
    std::string body;        // what arrived before the end, a failure or the body cap
    // Why the transfer failed (a transport error, a short or broken body, a stall, the
    // deadline, abandonment); "" when the answer arrived whole or was cut at the body cap.
    std::string error;
};

// A transfer ends when the answer is complete, when the connection fails or is closed, when
// nothing moves (no connection, no byte sent or received) for `timeout`, at the deadline, at the
// body cap, when the header block grows past kMaxHeaderBlockBytes, or when it is abandoned. A body
// the server compressed (gzip, deflate) without being asked is decoded; the request asks for no
// encoding.
[[nodiscard]] HttpExchangeAnswer RunHttpExchange(const HttpExchangeRequest& request);

// For a caller that drives many exchanges at once on its own multi handle (a book download): the
// header list and every option of `easy` set exactly as RunHttpExchange sets them (verb, header
// lines, protocols, cookies, proxy), all but where the answer's bytes go. The list must outlive
// the transfer.
[[nodiscard]] CurlList HttpExchangeHeaderList(const HttpExchangeRequest& request);
[[nodiscard]] bool ConfigureHttpExchange(CURL* easy, const HttpExchangeRequest& request,
                                         curl_slist* headers);

// The value of the first header line called `name` (letter case ignored) in a header block,
// blanks around it removed; "" when there is none.
[[nodiscard]] std::string HeaderValue(std::string_view headerBlock, std::string_view name);

} // namespace veltrane
