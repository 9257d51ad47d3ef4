#pragma once
// Splitting an address into host, port and path for the fetcher. Plain text cuts: no decoding,
// no validation. "http://" and scheme-less addresses keep their long-standing results exactly
// (including the odd ones callers may rely on); "https://" addresses are understood as well:
// host in lower case, port 443 unless given, path from the first slash after the host.

#include "text/text.h"

namespace veltrane {

[[nodiscard]] Text UrlHost(const Text& url);
[[nodiscard]] int UrlPort(const Text& url);
[[nodiscard]] Text UrlPath(const Text& url);
[[nodiscard]] bool UrlIsHttps(const Text& url);

} // namespace veltrane
