#include "http_fetch.h"

#include "http_exchange.h"
#include "http_request_text.h"
#include "http_rules.h"
#include "page_charset.h"
#include "request_starts.h"
#include "wire_url.h"

#include <atomic>
#include <utility>

namespace veltrane {
namespace {

// The header block is handed out only when it fits this buffer with its closing zero byte.
constexpr std::size_t kHeaderBlockBuffer = 1024;

std::function<void(const HttpFetchRecord&)> fetchObserver;
// Bumped by AbandonRunningFetches; a fetch that sees it change since its start ends.
std::atomic<unsigned> abandonGeneration{0};

// After a 301, 302 or 303 the next request is a GET without the form: the content lines were
// there only for the body, so the header text is built again for a GET.
void BecomeGet(HttpExchangeRequest& request, const Text& url, const Text& extraHeaders) {
    request.verb = "GET";
    request.body.clear();
    request.headerLines = HttpHeaderLines(HttpHeaderText(url, extraHeaders, "GET", Text()));
}

// What one fetch gives: the page, or the empty text and why.
struct FetchOutcome {
    long status = 0;
    Text page;
    std::string error;
    std::string finalUrl, contentType, retryAfter, rawHead; // kept only for an observer
};

FetchOutcome NoFetch(std::string why) {
    FetchOutcome outcome;
    outcome.error = std::move(why);
    return outcome;
}

FetchOutcome FetchPage(const Text& url, const std::optional<Text>& method,
                       const std::optional<Text>& proxy, const std::optional<Text>& extraHeaders,
                       const std::optional<Text>& body, Text* responseHeaders,
                       const std::string& undeclaredCharset,
                       std::chrono::steady_clock::time_point started) {
    if (responseHeaders)
        responseHeaders->clear();
    // Proxy access with the list "http=" names no proxy server: nothing can be reached, and
    // going direct instead would bypass the proxy the caller asked for.
    if (proxy && proxy->empty())
        return NoFetch("the proxy list names no server");
    const std::optional<std::string> target = WireUrl(url);
    if (!target)
        return NoFetch("the address names no server that can be reached");

    // A concurrent fetch to the same site that follows keeps its pace from this request.
    NoteRequestStarted(PaceServer(url), std::chrono::steady_clock::now());
    const Text extra = extraHeaders.value_or(Text());
    HttpExchangeRequest request;
    request.url = *target;
    request.verb = HttpVerb(method.value_or(Text()));
    if (request.verb != "GET")
        request.body = body.value_or(Text());
    request.headerLines = HttpHeaderLines(HttpHeaderText(url, extra, request.verb, request.body));
    request.proxy = proxy;
    request.timeout = HttpTimeout();
    request.deadline = started + HttpDeadline();
    request.abandoned = [generation = abandonGeneration.load()] {
        return abandonGeneration.load() != generation;
    };

    HttpExchangeAnswer answer = RunHttpExchange(request);
    for (int hop = 0; hop < kMaxRedirects && answer.error.empty() && IsRedirect(answer.status) &&
                      !request.abandoned();
         ++hop) {
        const std::optional<std::string> next =
            RedirectTarget(request.url, HeaderValue(answer.headerBlock, "Location"));
        if (!next)
            break; // not followed: the redirection answer itself is the last answer
        request.url = *next;
        if (!RedirectKeepsMethod(answer.status) && request.verb != "GET")
            BecomeGet(request, url, extra);
        answer = RunHttpExchange(request);
    }

    FetchOutcome outcome;
    outcome.status = answer.status;
    if (fetchObserver) {
        outcome.finalUrl = request.url;
        outcome.contentType = HeaderValue(answer.headerBlock, "Content-Type");
        outcome.retryAfter = HeaderValue(answer.headerBlock, "Retry-After");
        outcome.rawHead = answer.body.substr(0, kRawPageHeadBytes);
    }
    if (!answer.error.empty()) {
        outcome.error = std::move(answer.error);
        return outcome;
    }
    if (responseHeaders && answer.headersComplete && answer.headerBlock.size() < kHeaderBlockBuffer)
        *responseHeaders = answer.headerBlock;
    outcome.page =
        BodyInCodePage(std::move(answer.body), HeaderValue(answer.headerBlock, "Content-Type"),
                       kMaxBodyBytes, undeclaredCharset);
    // The text ends at the first zero byte, as TextFromBytes cuts it; done in place, as pages
    // run to megabytes.
    if (const std::size_t zero = outcome.page.find('\0'); zero != std::string::npos)
        outcome.page.resize(zero);
    return outcome;
}

// Every fetch ends here, so the observer sees each one whatever the caller.
Text ObservedFetch(const Text& url, const std::optional<Text>& method,
                   const std::optional<Text>& proxy, const std::optional<Text>& extraHeaders,
                   const std::optional<Text>& body, Text* responseHeaders,
                   const std::string& undeclaredCharset) {
    const auto started = std::chrono::steady_clock::now();
    FetchOutcome outcome = FetchPage(url, method, proxy, extraHeaders, body, responseHeaders,
                                     undeclaredCharset, started);
    if (!fetchObserver)
        return std::move(outcome.page);
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    // The page goes to the observer and back without a copy: it may be as large as the cap.
    HttpFetchRecord record{url,
                           HttpVerb(method.value_or(Text())),
                           outcome.status,
                           std::move(outcome.page),
                           std::move(outcome.error),
                           elapsed,
                           std::move(outcome.finalUrl),
                           std::move(outcome.contentType),
                           std::move(outcome.retryAfter),
                           std::move(outcome.rawHead)};
    fetchObserver(record);
    return std::move(record.body);
}

} // namespace

void AbandonRunningFetches() {
    ++abandonGeneration;
}

void SetHttpFetchObserver(std::function<void(const HttpFetchRecord&)> observer) {
    fetchObserver = std::move(observer);
}

Text HttpFetch(const Text& url, const std::optional<Text>& method, const std::optional<Text>& proxy,
               const std::optional<Text>& extraHeaders, const std::optional<Text>& body,
               Text* responseHeaders) {
    return ObservedFetch(url, method, proxy, extraHeaders, body, responseHeaders, {});
}

Text HttpFetchSitePage(const Text& url, const std::string& undeclaredCharset,
                       const std::optional<Text>& method, const std::optional<Text>& body) {
    return ObservedFetch(url, method, std::nullopt, std::nullopt, body, nullptr, undeclaredCharset);
}

} // namespace veltrane
