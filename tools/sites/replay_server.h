#pragma once
// Serves the exchanges of a recording on a loopback port. A request is answered with the recorded
// exchange of the same method, path, query and body (the host and port do not count, nor do the
// header lines); exchanges that match alike are served in recorded order, the last one again
// once they are used up. A request that nothing recorded is answered 404 and noted.

#include "loopback/loopback_server.h"
#include "recording.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace veltrane::sites {

class ReplayServer {
public:
    explicit ReplayServer(const std::vector<RecordedExchange>& exchanges);

    [[nodiscard]] unsigned short Port() const { return server_.Port(); }
    // "GET /path?query" (and the body of a POST) of each request nothing recorded, in order.
    [[nodiscard]] std::vector<std::string> Unrecorded() const;
    // How many requests got a recorded answer.
    [[nodiscard]] int Served() const;

private:
    struct Answers {
        std::vector<HttpResponse> responses;
        std::size_t next = 0;
    };

    HttpResponse Answer(const HttpRequest& request);

    mutable std::mutex mutex_;
    std::map<std::string, Answers> answers_; // by method, target and body
    std::vector<std::string> unrecorded_;
    int served_ = 0;
    LoopbackServer server_; // last: it stops before the answers it reads go away
};

} // namespace veltrane::sites
