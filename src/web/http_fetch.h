#pragma once
// The program's one network operation: one HTTP/1.1 request, the answer's body as Text.
// Never reports an error: every failure gives the empty text, and a transfer that did not end
// whole (a transport error, a short or broken body, a stall, the deadline) is a failure.
// Synchronous; pending window events are dispatched (ProcessPendingEvents) while it waits and
// before every read of at most 512 bytes, so the window stays alive and a handler may re-enter the
// program meanwhile.

#include "text/text.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace veltrane {

// Bodies beyond this size are cut off: a hostile site cannot exhaust memory.
inline constexpr size_t kMaxBodyBytes = 64u * 1024u * 1024u;
inline constexpr std::chrono::milliseconds kDefaultHttpTimeout{18000};
// Every fetch ends this long after its start, redirections included, whatever the server does:
// one that trickles a byte now and then never looks stalled.
inline constexpr std::chrono::milliseconds kFetchDeadline{90000};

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
};
// Called at the end of every HttpFetch, on the calling thread; an empty function removes it.
void SetHttpFetchObserver(std::function<void(const HttpFetchRecord&)> observer);

// Ends every fetch now running as a failed fetch: each returns the empty text and follows no
// further redirection. Fetches started afterwards run as usual. The window calls
// it when it closes, so that no download keeps the process alive after the window has gone.
void AbandonRunningFetches();

// Connect, send and receive time-out. Tests shorten it; the program keeps the default.
void SetHttpTimeout(std::chrono::milliseconds timeout);
// The total deadline of each fetch. Tests shorten it; the program keeps kFetchDeadline.
void SetHttpDeadline(std::chrono::milliseconds deadline);

} // namespace veltrane
