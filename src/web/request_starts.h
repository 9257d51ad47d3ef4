#pragma once
// When each server was last asked, across every fetcher of the process. A site's pace counts its
// interval from the last request to the site, whichever fetcher sent it: a download's search goes
// out through the plain fetch and its catalogue through the concurrent one, and the pace holds
// between them too.

#include "text/text.h"

#include <chrono>
#include <optional>
#include <string>

namespace veltrane {

// "host:port" of `url`: the server a pace counts against.
[[nodiscard]] std::string PaceServer(const Text& url);

// Thread-safe: plain fetches may run on worker threads.
void NoteRequestStarted(const std::string& server, std::chrono::steady_clock::time_point at);
[[nodiscard]] std::optional<std::chrono::steady_clock::time_point>
LastRequestStarted(const std::string& server);

} // namespace veltrane
