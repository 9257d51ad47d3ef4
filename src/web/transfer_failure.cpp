/*
 * TransferFailureText starts from libcurl's message for the code and appends the error buffer's
 * detail in parentheses when there is any. For the common failures that FailureKind recognises, it
 * puts a plain kind in front. StalledTransferText and DeadlineTransferText word the fetcher's own
 * two time-outs in the same "timed out: ..." manner.
 */
#include "transfer_failure.h"

#include <cerrno>

namespace veltrane {
namespace {

// The kinds a site's failure most often is; nullptr for the rest, which libcurl's message names
// well enough.
const char* FailureKind(CURLcode code, long osErrno) {
    switch (code) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return "certificate not accepted";
    case CURLE_SSL_CONNECT_ERROR:
        return "secure connection failed";
    case CURLE_COULDNT_RESOLVE_HOST:
        return "name not resolved";
    case CURLE_COULDNT_RESOLVE_PROXY:
        return "proxy name not resolved";
    case CURLE_COULDNT_CONNECT:
        // ECONNREFUSED means the host answered but nothing accepted the connection. Any other
        // errno, or 0, stays "could not connect".
        return osErrno == ECONNREFUSED ? "connection refused" : "could not connect";
    case CURLE_OPERATION_TIMEDOUT:
        return "timed out";
    default:
        return nullptr;
    }
}

} // namespace

std::string TransferFailureText(CURLcode code, const char* detail, long osErrno) {
    std::string text = curl_easy_strerror(code);
    // A null or empty buffer adds nothing, so no empty "()" appears.
    if (detail && detail[0] != '\0')
        text += std::string(" (") + detail + ")";
    if (const char* kind = FailureKind(code, osErrno))
        return kind + (": " + text);
    return text;
}

std::string StalledTransferText(std::chrono::milliseconds timeout) {
    return "timed out: nothing moved for " + std::to_string(timeout.count()) + " ms";
}

std::string DeadlineTransferText() {
    return "timed out: the fetch ran past its deadline";
}

} // namespace veltrane
