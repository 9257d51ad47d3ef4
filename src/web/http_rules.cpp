/*
 * Keeps the time-out and the deadline every fetch reads, which tests may shorten, decides which
 * statuses redirect, and builds an answer's header block from the lines libcurl hands over.
 * AnswerHead::Take is fed each line in turn, restarts the block at a status line and marks it
 * complete at the blank line.
 */
#include "http_rules.h"

#include <atomic>

namespace veltrane {
namespace {

std::atomic<long long> timeoutMs{kDefaultHttpTimeout.count()};
std::atomic<long long> deadlineMs{kFetchDeadline.count()};

// "HTTP/1.1 200 OK" gives 200; a line without a number gives 0.
long StatusOf(std::string_view statusLine) {
    const std::size_t space = statusLine.find(' ');
    long status = 0;
    // Digits start after the first blank and stop at any other byte or once the value reaches
    // 1000: "HTTP/1.1 404 Not Found" gives 4, 40, then 404.
    for (std::size_t i = space == std::string_view::npos ? statusLine.size() : space + 1;
         i < statusLine.size() && status < 1000 && statusLine[i] >= '0' && statusLine[i] <= '9';
         ++i)
        status = status * 10 + (statusLine[i] - '0');
    return status;
}

} // namespace

bool IsRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool RedirectKeepsMethod(long status) {
    return status == 307 || status == 308;
}

std::chrono::milliseconds HttpTimeout() {
    return std::chrono::milliseconds(timeoutMs.load());
}

std::chrono::milliseconds HttpDeadline() {
    return std::chrono::milliseconds(deadlineMs.load());
}

void SetHttpTimeout(std::chrono::milliseconds timeout) {
    timeoutMs = timeout.count();
}

void SetHttpDeadline(std::chrono::milliseconds deadline) {
    deadlineMs = deadline.count();
}

bool AnswerHead::Take(std::string_view line) {
    // After a complete 100 Continue block, the next status line starts a fresh block.
    const bool interimOver = complete_ && status_ >= 100 && status_ < 200;
    if (line.starts_with("HTTP/") && (!complete_ || interimOver)) {
        block_.clear();
        status_ = StatusOf(line);
        complete_ = false;
    } else if (complete_) {
        return true; // a trailer line after a chunked body
    }
    if (line == "\r\n" || line == "\n") {
        complete_ = true;
        return true;
    }
    // Checked before appending, so the kept block never exceeds the limit.
    if (block_.size() + line.size() > kMaxHeaderBlockBytes) {
        tooLong_ = true;
        return false;
    }
    block_.append(line);
    return true;
}

std::string HeaderBlockTooLongText() {
    return "the answer's header block is longer than " + std::to_string(kMaxHeaderBlockBytes) +
           " bytes";
}

} // namespace veltrane
