#include "web/request_starts.h"

#include "web/url.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace veltrane {
namespace {

std::mutex startsMutex;
// One entry per server asked in the life of the process: a few dozen sites at most.
std::map<std::string, std::chrono::steady_clock::time_point> lastStarts;

} // namespace

std::string PaceServer(const Text& url) {
    return UrlHost(url) + ":" + NumberToText(UrlPort(url));
}

void NoteRequestStarted(const std::string& server, std::chrono::steady_clock::time_point at) {
    std::lock_guard lock(startsMutex);
    auto [it, added] = lastStarts.try_emplace(server, at);
    if (!added)
        it->second = std::max(it->second, at);
}

std::optional<std::chrono::steady_clock::time_point> LastRequestStarted(const std::string& server) {
    std::lock_guard lock(startsMutex);
    const auto it = lastStarts.find(server);
    if (it == lastStarts.end())
        return std::nullopt;
    return it->second;
}

} // namespace veltrane
