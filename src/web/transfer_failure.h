#pragma once
// Why a transfer failed, worded for a person reading a tool's report: first the kind of failure
// that tells where to look (the site's certificate, a refused connection, a name that does not
// resolve, a time-out), then libcurl's own message and its detail. libcurl's message alone reads
// "SSL peer certificate or SSH remote key was not OK", which few would take for a certificate
// that is not trusted.

#include <curl/curl.h>

#include <chrono>
#include <string>

namespace veltrane {

// `detail`: the transfer's error buffer (CURLOPT_ERRORBUFFER), may be empty; `osErrno`: the
// transfer's CURLINFO_OS_ERRNO, which tells a refused connection from an unreachable host.
[[nodiscard]] std::string TransferFailureText(CURLcode code, const char* detail, long osErrno);

// The fetcher's own time-outs, worded as libcurl's are.
[[nodiscard]] std::string StalledTransferText(std::chrono::milliseconds timeout);
[[nodiscard]] std::string DeadlineTransferText();

} // namespace veltrane
