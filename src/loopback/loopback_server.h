#pragma once
// A small threaded HTTP/1.1 server bound to 127.0.0.1 on a free port. The demo site, the tests
// and the benchmarks serve their pages with it. Every request is recorded with its raw bytes, so
// tests can check exactly what went over the wire. A response can also misbehave on purpose
// (stall, close mid-body) to exercise the client's time-outs and partial reads.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veltrane {

struct HttpRequest {
    std::string raw;    // every byte received: request line, header lines, blank line, body
    std::string method; // as sent, letter case kept
    std::string target; // the request target, e.g. "/a?b=1"
    std::vector<std::pair<std::string, std::string>> headers; // in order, names as sent
    std::string body;

    // The value of the first header with this name (letter case ignored), or "".
    [[nodiscard]] std::string Header(const std::string& name) const;
};

struct HttpResponse {
    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string>> headers; // Content-Length is added
    std::string body;
    // Sent in place of `body` when set, without a copy: a server that answers many requests with
    // one large page holds the page once.
    std::shared_ptr<const std::string> sharedBody;

    [[nodiscard]] std::string_view Body() const { return sharedBody ? *sharedBody : body; }

    // Misbehaviour, for tests: wait this long before sending anything at all,
    std::chrono::milliseconds stallBeforeHeaders{0};
    // or send the headers and then only this many body bytes and close the connection,
    std::size_t closeAfterBodyBytes = static_cast<std::size_t>(-1);
    // or send the body slowly: in pieces of this many bytes (0: all at once) with a pause
    // after every piece but the last.
    std::size_t pieceBytes = 0;
    std::chrono::milliseconds pieceDelay{0};
};

class LoopbackServer {
public:
    // Runs on the thread of the connection that made the request; requests on different
    // connections may be handled at the same time. An exception answers 500.
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    // Starts listening at once; port 0 picks a free port.
    explicit LoopbackServer(Handler handler, unsigned short port = 0);
    ~LoopbackServer(); // stops and joins every thread
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    [[nodiscard]] unsigned short Port() const;
    // "http://127.0.0.1:<port>" followed by path.
    [[nodiscard]] std::string Url(const std::string& path = "/") const;
    // Copies of the requests received so far, oldest first.
    [[nodiscard]] std::vector<HttpRequest> Requests() const;
    // The raw bytes of requests that never became complete, oldest first: the client gave up
    // (or was cut off) before its request ended, or sent something that is not HTTP.
    [[nodiscard]] std::vector<std::string> UnfinishedRequests() const;
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace veltrane
