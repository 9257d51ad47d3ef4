#pragma once
// A server on 127.0.0.1 that plays a broken or malicious site byte for byte. Where
// LoopbackServer speaks correct HTTP, this one sends exactly the bytes a script gives, paced as
// the script says, and ends the connection as the script says: cut, reset or held open in
// silence. The tests of the fetcher use it to show that nothing a site sends hangs the client,
// swells its memory or passes a broken page off as whole.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace veltrane {

struct HostileStep {
    std::string bytes;
    std::size_t repeat = 1;             // the bytes go out this many times in a row
    std::chrono::milliseconds pause{0}; // waited after every repetition
};

enum class HostileEnd {
    Close, // an orderly close once every step is sent
    Reset, // the connection is reset: the client sees an error, not an end
    Hold,  // kept open without another byte until the client gives up or the server stops
};

struct HostileScript {
    std::vector<HostileStep> steps;
    HostileEnd end = HostileEnd::Close;
};

class HostileServer {
public:
    // Given the raw bytes of the request (request line, header lines and blank line), returns
    // what to play. Runs on the connection's own thread.
    using Player = std::function<HostileScript(const std::string& request)>;

    explicit HostileServer(Player player);
    ~HostileServer(); // stops and joins every thread, ending held connections
    HostileServer(const HostileServer&) = delete;
    HostileServer& operator=(const HostileServer&) = delete;

    [[nodiscard]] unsigned short Port() const;
    // "http://127.0.0.1:<port>" followed by path.
    [[nodiscard]] std::string Url(const std::string& path = "/") const;
    // The raw head of every request received so far, oldest first.
    [[nodiscard]] std::vector<std::string> Requests() const;

    // The request target of a raw request ("/a?b=1"), or "" when it has none.
    [[nodiscard]] static std::string TargetOf(const std::string& request);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace veltrane
