#pragma once
// Many GETs at once, for downloading a whole book: one libcurl multi handle driven by the Qt
// event loop of the calling thread (socket notifiers and a timer), so the window never waits on
// it and no events are dispatched from inside it. Each request is built exactly as HttpFetch
// builds a GET (same header lines, redirections, character-set conversion, body cap), but unlike
// HttpFetch a failure is reported as one: a download must know which chapters to try again.

#include "text/text.h"
#include "web/http_rules.h"
#include "web/site_pace.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace veltrane {

struct FetchOutcome {
    bool ok = false;   // an answer with a 2xx status arrived whole
    long status = 0;   // of the last answer; 0 when none came
    Text page;         // the body in the code page, as HttpFetch would give it: "" when the
                       // transfer failed, the body of an error answer that arrived whole
    std::string error; // why it is not ok, in English, for reports
};

// The last request of any MultiFetcher in the process that was not ok. A workflow built on the
// fetcher (a book download) keeps only whether each page came; a tool reports why from here.
struct FailedFetch {
    Text url;          // as asked for
    std::string error; // as in its FetchOutcome
};
[[nodiscard]] std::optional<FailedFetch> LastFailedFetch();

// How often one request is asked again after the site asked to be left alone.
inline constexpr int kRetryAfterRetries = 2;

class MultiFetcher : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(const FetchOutcome&)>;
    using RequestId = std::uint64_t;

    // At most `perHost` requests run at once to one host; the others wait their turn in the
    // order they were asked for. A transfer that does not move for `stallTimeout` fails.
    explicit MultiFetcher(int perHost, std::chrono::milliseconds stallTimeout = kDefaultHttpTimeout,
                          QObject* parent = nullptr);
    ~MultiFetcher() override;

    // Fetches `url` with a GET. `done` runs later from the event loop, never inside Get, and not
    // at all once the request is cancelled or the fetcher destroyed. A page that declares no
    // charset is read in `undeclaredCharset` ("" for the code page), as HttpFetchSitePage reads it.
    // The id names the request for Cancel.
    RequestId Get(const Text& url, Done done, const std::string& undeclaredCharset = {});
    // As Get, with a POST of `form` (a book search); a 301, 302 or 303 turns it into a GET
    // without the form, as HttpFetch does.
    RequestId Post(const Text& url, const Text& form, Done done,
                   const std::string& undeclaredCharset = {});
    // The pace of the site this fetcher asks (every host of it counts apart): at most
    // `maxConcurrent` at once (the fetcher's own limit when 0), each request started `interval`
    // after the one before. A 429 or 503 answer with a Retry-After the site gives pauses that host
    // for as long (at most kMaxRetryAfter) and asks again, up to kRetryAfterRetries times. Applies
    // to requests that have not started yet.
    void SetSitePace(SitePace pace);
    // The longest one request waits for Retry-Afters, all its retries together (kMaxRetryAfter
    // unless a test shortens it): a site that asks again and again is given up on there.
    void SetRetryAfterBudget(std::chrono::seconds budget);
    // Drops one request, running or waiting, without calling its `done`; its place goes to the
    // next one waiting. An id that is done with or unknown is ignored.
    void Cancel(RequestId request);
    // Drops every request, running or waiting, without calling their `done`.
    void CancelAll();
    [[nodiscard]] int Running() const;
    [[nodiscard]] int Waiting() const;

private:
    RequestId Send(const Text& url, const Text& form, Done done,
                   const std::string& undeclaredCharset, const std::string& verb = "GET");

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace veltrane
