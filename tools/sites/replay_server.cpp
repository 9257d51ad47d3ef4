#include "replay_server.h"

#include <algorithm>
#include <cctype>

namespace veltrane::sites {
namespace {

// Framing belongs to the connection that carried the recorded answer, not to the answer: the
// loopback server frames the body it sends itself. The recorded body is the one the fetcher got,
// already decoded from any content encoding, so that line would make it decode it twice.
bool IsFraming(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name == "content-length" || name == "transfer-encoding" || name == "connection" ||
           name == "keep-alive" || name == "content-encoding";
}

// The request target that went on the wire for an absolute address: path and query.
std::string Target(const std::string& url) {
    const std::size_t authority = url.find("://");
    const std::size_t start =
        authority == std::string::npos ? 0 : url.find_first_of("/?#", authority + 3);
    std::string target = start == std::string::npos ? std::string() : url.substr(start);
    target = target.substr(0, target.find('#'));
    if (target.empty() || target.front() == '?')
        target.insert(0, "/");
    return target;
}

std::string Key(const std::string& method, const std::string& target, const std::string& body) {
    return method + ' ' + target + '\n' + body;
}

// An exchange that got no answer keeps status 0, which goes out as a status line no client
// accepts: the fetcher again gets no answer.
HttpResponse Response(const RecordedExchange& exchange) {
    HttpResponse response;
    response.status = static_cast<int>(exchange.status);
    // "HTTP/1.1 200 OK": the reason is what follows the code.
    const std::size_t code = exchange.statusLine.find(' ');
    const std::size_t reason =
        code == std::string::npos ? std::string::npos : exchange.statusLine.find(' ', code + 1);
    response.reason = reason == std::string::npos ? "" : exchange.statusLine.substr(reason + 1);
    for (const std::string& line : exchange.headers) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos || IsFraming(line.substr(0, colon)))
            continue;
        const std::size_t value = line.find_first_not_of(" \t", colon + 1);
        response.headers.emplace_back(
            line.substr(0, colon), value == std::string::npos ? std::string() : line.substr(value));
    }
    response.sharedBody = exchange.body;
    return response;
}

} // namespace

ReplayServer::ReplayServer(const std::vector<RecordedExchange>& exchanges)
    : server_([this](const HttpRequest& request) { return Answer(request); }) {
    std::lock_guard lock(mutex_);
    for (const RecordedExchange& exchange : exchanges)
        answers_[Key(exchange.method, Target(exchange.url), exchange.requestBody)]
            .responses.push_back(Response(exchange));
}

HttpResponse ReplayServer::Answer(const HttpRequest& request) {
    std::lock_guard lock(mutex_);
    const auto found = answers_.find(Key(request.method, request.target, request.body));
    if (found == answers_.end()) {
        unrecorded_.push_back(request.method + " " + request.target +
                              (request.body.empty() ? "" : " with the body " + request.body));
        HttpResponse missing;
        missing.status = 404;
        missing.reason = "Not Recorded";
        missing.body = "nothing recorded for " + request.method + " " + request.target + "\n";
        return missing;
    }
    Answers& answers = found->second;
    const HttpResponse& response = answers.responses[answers.next];
    answers.next = std::min(answers.next + 1, answers.responses.size() - 1);
    ++served_;
    return response;
}

std::vector<std::string> ReplayServer::Unrecorded() const {
    std::lock_guard lock(mutex_);
    return unrecorded_;
}

int ReplayServer::Served() const {
    std::lock_guard lock(mutex_);
    return served_;
}

} // namespace veltrane::sites
