#pragma once
// The program's one network operation: one HTTP/1.1 request, the answer's body as Text.
// Never reports an error: every failure gives the empty text, and a transfer that did not end
// whole (a transport error, a short or broken body, a stall, the deadline) is a failure.
// Synchronous; pending window events are dispatched (ProcessPendingEvents) while it waits and
// before every read of at most 512 bytes, so the window stays alive and a handler may re-enter the
// program meanwhile.

#include "http_rules.h"
#include "text/text.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace veltrane {

[[nodiscard]] Text HttpFetch(const Text& url, const std::optional<Text>& method = std::nullopt,
                             const std::optional<Text>& proxy = std::nullopt,
                             const std::optional<Text>& extraHeaders = std::nullopt,
                             const std::optional<Text>& body = std::nullopt,
                             Text* responseHeaders = nullptr);

// As HttpFetch, for a site whose pages are in `undeclaredCharset` when they declare no charset
// of their own ("" for the code page: such pages are taken byte for byte, as HttpFetch takes
// them). A page's declared charset still wins.
[[nodiscard]] Text HttpFetchSitePage(const Text& url, const std::string& undeclaredCharset,
                                     const std::optional<Text>& method = std::nullopt,
                                     const std::optional<Text>& body = std::nullopt);

// What one HttpFetch did, for diagnostics: the profile checker reports every request of a
// workflow with it.
struct HttpFetchRecord {
    Text url;                             // as the caller gave it
    Text method;                          // the verb sent: "GET" or the caller's spelling of POST
    long status = 0;                      // status of the last answer; 0 when none came
    Text body;                            // what HttpFetch returned
    std::string error;                    // why the transfer failed; "" when it did not
    std::chrono::milliseconds elapsed{0}; // the whole fetch, redirections included
    // For diagnosing a site: where the last answer came from, its Content-Type and Retry-After,
    // and the first kRawPageHeadBytes of its body as they arrived, before any conversion.
    std::string finalUrl;
    std::string contentType;
    std::string retryAfter;
    std::string rawHead;
};
inline constexpr std::size_t kRawPageHeadBytes = 1024 * 1024;
// Called at the end of every HttpFetch, on the calling thread; an empty function removes it.
void SetHttpFetchObserver(std::function<void(const HttpFetchRecord&)> observer);

// Ends every fetch now running as a failed fetch: each returns the empty text and follows no
// further redirection. Fetches started afterwards run as usual. The window calls
// it when it closes, so that no download keeps the process alive after the window has gone.
void AbandonRunningFetches();

// The time-out and the deadline of every fetch are the rule set's: SetHttpTimeout and
// SetHttpDeadline (http_rules.h) shorten them for tests; the program keeps the defaults.

} // namespace veltrane
