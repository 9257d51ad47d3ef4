#include "http_exchange.h"

#include "body_gatherer.h"
#include "browser_identity.h"
#include "connection_route.h"
#include "curl_session.h"
#include "exchange_observer.h"
#include "http_fetch.h"
#include "http_request_text.h"
#include "pending_events.h"
#include "transfer_failure.h"

#include <algorithm>
#include <cctype>

namespace veltrane {
namespace {

// How long one wait for the network lasts before the window gets its events again: the window's
// input and repaints wait at most this long while the site is silent.
constexpr int kWaitSliceMs = 1;

struct Receiving {
    BodyGatherer gatherer{kMaxBodyBytes};
    AnswerHead head;
    bool capped = false; // the body reached the cap: the transfer was stopped on purpose
    char errorDetail[CURL_ERROR_SIZE] = {};
    unsigned long long bytesSeen = 0;
};

size_t OnBodyBytes(char* data, size_t size, size_t count, void* user) {
    auto& receiving = *static_cast<Receiving*>(user);
    const size_t n = size * count;
    receiving.bytesSeen += n;
    const size_t kept = receiving.gatherer.Receive({data, n});
    receiving.capped = receiving.capped || kept < n;
    return kept;
}

void ExpectAnnouncedBody(Receiving& receiving) {
    const std::string length = HeaderValue(receiving.head.Block(), "Content-Length");
    if (!length.empty() && length.size() <= 19 &&
        length.find_first_not_of("0123456789") == std::string::npos)
        receiving.gatherer.Expect(std::stoull(length));
}

size_t OnHeaderLine(char* data, size_t size, size_t count, void* user) {
    auto& receiving = *static_cast<Receiving*>(user);
    const size_t n = size * count;
    receiving.bytesSeen += n;
    const bool wasComplete = receiving.head.Complete();
    if (!receiving.head.Take({data, n}))
        return 0; // fewer than offered: libcurl ends the transfer
    if (!wasComplete && receiving.head.Complete())
        ExpectAnnouncedBody(receiving);
    return n;
}

// A line whose value is blank would make libcurl drop its own header of that name and send
// nothing; written with a semicolon it goes out as "Name:", as it was given.
std::string CurlHeaderEntry(const std::string& line) {
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos && colon > 0 &&
        line.find_first_not_of(" \t", colon + 1) == std::string::npos)
        return line.substr(0, colon) + ";";
    return line;
}

} // namespace

// The lines to send, and libcurl's own headers that must not be added to them: they are
// named without a value, which libcurl takes as "do not send".
CurlList HttpExchangeHeaderList(const HttpExchangeRequest& request) {
    curl_slist* list = nullptr;
    auto add = [&list](const std::string& entry) {
        if (curl_slist* longer = curl_slist_append(list, entry.c_str()))
            list = longer;
    };
    add("Accept:");
    add("Expect:");
    add("Accept-Encoding:"); // decoding is switched on below, asking for it is not
    if (request.verb != "GET" && request.body.empty()) {
        add("Content-Type:");
        add("Content-Length:");
    }
    for (const std::string& line : request.headerLines)
        add(CurlHeaderEntry(line));
    return CurlList(list);
}

bool ConfigureHttpExchange(CURL* easy, const HttpExchangeRequest& request, curl_slist* headers) {
    bool ok = true;
    auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
    set(curl_easy_setopt(easy, CURLOPT_URL, RoutedUrl(request.url).c_str()));
    set(curl_easy_setopt(easy, CURLOPT_CONNECT_TO, RoutedConnections()));
    set(curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L));
    set(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)));
    set(curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L));
    set(curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L));
    set(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L));
    set(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L));
    set(curl_easy_setopt(easy, CURLOPT_USERAGENT, UserAgentForUrl(request.url).c_str()));
    set(curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers));
    // Every encoding libcurl knows is decoded, as a browser decodes what a server sends
    // unasked; the header list keeps the line itself off the wire.
    set(curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, ""));
    set(curl_easy_setopt(easy, CURLOPT_SHARE, CurlCookieShare()));
    set(curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "")); // the cookie engine, no file
    // Without a proxy the connection is direct: the empty text also keeps libcurl from taking
    // one from the environment.
    set(curl_easy_setopt(easy, CURLOPT_PROXY, request.proxy ? request.proxy->c_str() : ""));
    if (request.proxy) {
        set(curl_easy_setopt(easy, CURLOPT_NOPROXY, ""));
        set(curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
    }
    if (request.verb != "GET") {
        set(curl_easy_setopt(easy, CURLOPT_POST, 1L));
        set(curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request.body.size())));
        set(curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data()));
        if (request.verb != "POST") // "post", "Post": sent as spelled
            set(curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.verb.c_str()));
    }
    return ok;
}

namespace {

bool Configure(CURL* easy, const HttpExchangeRequest& request, curl_slist* headers,
               Receiving& receiving) {
    bool ok = ConfigureHttpExchange(easy, request, headers);
    auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
    set(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBodyBytes));
    set(curl_easy_setopt(easy, CURLOPT_WRITEDATA, &receiving));
    set(curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeaderLine));
    set(curl_easy_setopt(easy, CURLOPT_HEADERDATA, &receiving));
    set(curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, receiving.errorDetail));
    return ok;
}

// Everything that shows the transfer moving: connected, secured, request on its way, bytes
// either way.
struct Movement {
    curl_off_t connected = 0;
    curl_off_t secured = 0;
    curl_off_t requestStarted = 0;
    curl_off_t bytesSent = 0;
    unsigned long long bytesSeen = 0;

    bool operator==(const Movement&) const = default;
};

Movement Measure(CURL* easy, const Receiving& receiving) {
    Movement movement;
    movement.bytesSeen = receiving.bytesSeen;
    (void)curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &movement.connected);
    (void)curl_easy_getinfo(easy, CURLINFO_APPCONNECT_TIME_T, &movement.secured);
    (void)curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &movement.requestStarted);
    (void)curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &movement.bytesSent);
    return movement;
}

// libcurl's verdict on a transfer that has ended. Stopping at the body cap is ours, not an error;
// stopping at an over-long header block is ours too, and says so.
std::string TransferError(CURLM* multi, const Receiving& receiving) {
    if (receiving.head.TooLong())
        return HeaderBlockTooLongText();
    int left = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE || message->data.result == CURLE_OK)
            continue;
        if (message->data.result == CURLE_WRITE_ERROR && receiving.capped)
            continue;
        long osErrno = 0;
        (void)curl_easy_getinfo(message->easy_handle, CURLINFO_OS_ERRNO, &osErrno);
        return TransferFailureText(message->data.result, receiving.errorDetail, osErrno);
    }
    return {};
}

// Drives the transfer to its end, dispatching events while it waits and reading the body in
// pieces as it arrives; returns why it failed, or "". The time-out covers connecting, sending and
// receiving alike: the transfer fails when it has not moved for that long. Only time spent
// waiting on the network counts, not time spent in event handlers (which may run a whole
// workflow, another fetch included), so a long handler cannot make a healthy transfer look
// stalled. The deadline counts all time: a server that trickles bytes cannot keep it alive.
std::string Run(CURLM* multi, CURL* easy, Receiving& receiving,
                const HttpExchangeRequest& request) {
    using Clock = std::chrono::steady_clock;
    Movement last = Measure(easy, receiving);
    Clock::duration stillFor{0};
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK)
            return "the transfer could not go on";
        receiving.gatherer.Drain();
        if (running == 0)
            return TransferError(multi, receiving);
        const Movement now = Measure(easy, receiving);
        if (!(now == last)) {
            last = now;
            stillFor = Clock::duration{0};
        } else if (stillFor >= request.timeout) {
            return StalledTransferText(request.timeout);
        }
        if (Clock::now() >= request.deadline)
            return DeadlineTransferText();
        const auto waitStarted = Clock::now();
        if (curl_multi_poll(multi, nullptr, 0, kWaitSliceMs, nullptr) != CURLM_OK)
            return "the transfer could not go on";
        stillFor += Clock::now() - waitStarted;
        ProcessPendingEvents();
        if (request.abandoned && request.abandoned())
            return "the fetch was abandoned";
    }
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

HttpExchangeAnswer RunHttpExchange(const HttpExchangeRequest& request) {
    HttpExchangeAnswer answer;
    Receiving receiving;
    const CurlMulti multi(curl_multi_init());
    const CurlEasy easy(curl_easy_init());
    const CurlList headers = HttpExchangeHeaderList(request);
    if (!multi || !easy || !Configure(easy.get(), request, headers.get(), receiving) ||
        curl_multi_add_handle(multi.get(), easy.get()) != CURLM_OK) {
        answer.error = "the transfer could not be set up";
        return answer;
    }
    answer.error = Run(multi.get(), easy.get(), receiving, request);
    receiving.gatherer.Finish();
    (void)curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &answer.status);
    (void)curl_multi_remove_handle(multi.get(), easy.get());
    answer.headersComplete = receiving.head.Complete();
    answer.headerBlock = receiving.head.TakeBlock();
    answer.body = receiving.gatherer.TakeBody();
    ObserveHttpExchange(request, answer);
    return answer;
}

std::string HeaderValue(std::string_view headerBlock, std::string_view name) {
    std::size_t start = headerBlock.find('\n'); // past the status line
    while (start != std::string_view::npos && start + 1 < headerBlock.size()) {
        ++start;
        const std::size_t end = headerBlock.find('\n', start);
        std::string_view line = headerBlock.substr(start, end - start);
        start = end;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || !SameNameIgnoringCase(line.substr(0, colon), name))
            continue;
        line.remove_prefix(colon + 1);
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos)
            return {};
        const auto last = line.find_last_not_of(" \t\r");
        return std::string(line.substr(first, last - first + 1));
    }
    return {};
}

} // namespace veltrane
