#include "web/multi_fetch.h"

#include "web/curl_session.h"
#include "web/http_exchange.h"
#include "web/http_fetch.h"
#include "web/http_request_text.h"
#include "web/http_rules.h"
#include "web/page_charset.h"
#include "web/request_starts.h"
#include "web/retry_after.h"
#include "web/transfer_failure.h"
#include "web/url.h"
#include "web/wire_url.h"

#include <QMetaObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace veltrane {
namespace {

std::mutex lastFailureMutex;
std::optional<FailedFetch> lastFailure;

void NoteFailure(const Text& url, const std::string& error) {
    std::lock_guard lock(lastFailureMutex);
    lastFailure = FailedFetch{url, error};
}

struct Transfer {
    MultiFetcher::RequestId id = 0;
    Text url;            // as asked for: the header lines are built for it, as HttpFetch does
    std::string wireUrl; // of the current hop
    std::string host;    // the site it counts against
    std::string undeclaredCharset;
    std::string verb = "GET"; // of the current hop; a POST turns into a GET where HttpFetch's does
    std::string form;         // the body of a POST
    int hops = 0;
    int retries = 0;       // asked again after a Retry-After
    std::string retryNote; // what the last Retry-After said, for the report
    // Set at the first Retry-After: the request waits for the site no longer than this, however
    // many times it is asked to wait.
    std::optional<std::chrono::steady_clock::time_point> retryWaitEnds;
    // The end of the whole fetch, redirections included; set when it leaves the queue.
    std::chrono::steady_clock::time_point deadline;
    CurlEasy easy;
    CurlList headers;
    AnswerHead head; // of the current answer
    std::string body;
    bool capped = false; // the body reached kMaxBodyBytes: what came is the answer
    char errorDetail[CURL_ERROR_SIZE] = {};
    MultiFetcher::Done done;
};

size_t OnHeaderLine(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    return t.head.Take({data, n}) ? n : 0; // fewer than offered: libcurl ends the transfer
}

size_t OnBodyBytes(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    const size_t room = kMaxBodyBytes - t.body.size();
    if (n > room) {
        t.body.append(data, room);
        t.capped = true;
        return room; // fewer than offered: libcurl ends the transfer
    }
    t.body.append(data, n);
    return n;
}

// What is left of the fetch's time, at least a millisecond (0 would mean no limit to libcurl).
long RemainingMs(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return static_cast<long>(std::max<long long>(left.count(), 1));
}

Text PageText(Transfer& t) {
    Text page = BodyInCodePage(std::move(t.body), HeaderValue(t.head.Block(), "Content-Type"),
                               kMaxBodyBytes, t.undeclaredCharset);
    if (const std::size_t zero = page.find('\0'); zero != std::string::npos)
        page.resize(zero);
    return page;
}

} // namespace

struct MultiFetcher::Impl {
    struct SocketWatch {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };

    MultiFetcher* owner;
    int perHost;
    std::chrono::milliseconds stallTimeout;
    CurlMulti multi{curl_multi_init()};
    QTimer timer;
    std::map<curl_socket_t, SocketWatch> sockets;
    std::map<CURL*, std::unique_ptr<Transfer>> running;
    std::deque<std::unique_ptr<Transfer>> waiting;
    SitePace pace;
    std::chrono::seconds retryBudget = kMaxRetryAfter; // of one request, every retry included
    std::map<std::string, SitePaceGate> gates;         // by host
    QTimer paceTimer;        // wakes the queue when a host's interval or pause ends
    unsigned generation = 0; // bumped by CancelAll: failures posted before it are dropped
    MultiFetcher::RequestId lastId = 0;
    // Requests whose outcome is on its way to `done`: a failure posted for later, or a finished
    // transfer of the batch being handed out. Cancel takes a request out, and it is not handed.
    std::set<MultiFetcher::RequestId> handing;

    Impl(MultiFetcher* q, int limit, std::chrono::milliseconds stall)
        : owner(q), perHost(limit < 1 ? 1 : limit), stallTimeout(stall) {
        (void)CurlCookieShare(); // libcurl initialised before the first handle
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, owner, [this] { Act(CURL_SOCKET_TIMEOUT, 0); });
        paceTimer.setSingleShot(true);
        QObject::connect(&paceTimer, &QTimer::timeout, owner, [this] { StartWaiting(); });
        if (!multi)
            return;
        curl_multi_setopt(multi.get(), CURLMOPT_SOCKETFUNCTION, &Impl::OnSocket);
        curl_multi_setopt(multi.get(), CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multi.get(), CURLMOPT_TIMERFUNCTION, &Impl::OnTimer);
        curl_multi_setopt(multi.get(), CURLMOPT_TIMERDATA, this);
        curl_multi_setopt(multi.get(), CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(perHost));
    }

    // libcurl closes its cached connections while the multi handle is cleaned up and reports
    // each socket on the way: the callbacks go first, as the notifiers they would touch do.
    ~Impl() {
        DropAll();
        if (multi) {
            curl_multi_setopt(multi.get(), CURLMOPT_SOCKETFUNCTION, nullptr);
            curl_multi_setopt(multi.get(), CURLMOPT_TIMERFUNCTION, nullptr);
        }
        multi.reset();
    }

    static int OnSocket(CURL*, curl_socket_t socket, int what, void* self, void*) {
        static_cast<Impl*>(self)->Watch(socket, what);
        return 0;
    }

    static int OnTimer(CURLM*, long timeoutMs, void* self) {
        auto& impl = *static_cast<Impl*>(self);
        if (timeoutMs < 0)
            impl.timer.stop();
        else
            impl.timer.start(static_cast<int>(timeoutMs));
        return 0;
    }

    // Called from inside libcurl: a notifier that goes may be the one being handled right now,
    // so it is switched off at once and deleted later.
    static void Drop(QSocketNotifier*& notifier) {
        if (!notifier)
            return;
        notifier->setEnabled(false);
        notifier->deleteLater();
        notifier = nullptr;
    }

    QSocketNotifier* Notifier(curl_socket_t socket, QSocketNotifier::Type type, int events) {
        auto* notifier = new QSocketNotifier(socket, type, owner);
        QObject::connect(notifier, &QSocketNotifier::activated, owner,
                         [this, socket, events] { Act(socket, events); });
        return notifier;
    }

    void Watch(curl_socket_t socket, int what) {
        SocketWatch& watch = sockets[socket];
        const bool reading = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
        const bool writing = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
        if (reading && !watch.read)
            watch.read = Notifier(socket, QSocketNotifier::Read, CURL_CSELECT_IN);
        if (writing && !watch.write)
            watch.write = Notifier(socket, QSocketNotifier::Write, CURL_CSELECT_OUT);
        if (!reading)
            Drop(watch.read);
        if (!writing)
            Drop(watch.write);
        if (what == CURL_POLL_REMOVE)
            sockets.erase(socket);
    }

    void Act(curl_socket_t socket, int events) {
        if (!multi)
            return;
        int stillRunning = 0;
        curl_multi_socket_action(multi.get(), socket, events, &stillRunning);
        CollectFinished();
    }

    // Ends every transfer libcurl has finished, then hands out the outcomes. A `done` may ask for
    // more, cancel everything or destroy the fetcher; nothing here is touched after that.
    void CollectFinished() {
        std::vector<std::pair<std::unique_ptr<Transfer>, FetchOutcome>> finished;
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            CURL* easy = message->easy_handle;
            const CURLcode result = message->data.result;
            auto it = running.find(easy);
            if (it == running.end())
                continue;
            std::unique_ptr<Transfer> t = std::move(it->second);
            running.erase(it);
            curl_multi_remove_handle(multi.get(), easy);
            if (FollowRedirection(*t, result)) {
                Start(std::move(t));
                continue;
            }
            Gate(t->host).Finished();
            if (AskAgainLater(*t, result)) {
                waiting.push_front(std::move(t));
                continue;
            }
            FetchOutcome outcome = Outcome(*t, result);
            finished.emplace_back(std::move(t), std::move(outcome));
        }
        StartWaiting();
        Deliver(std::move(finished));
    }

    void Deliver(std::vector<std::pair<std::unique_ptr<Transfer>, FetchOutcome>> finished) {
        const QPointer<MultiFetcher> alive(owner);
        const unsigned asked = generation;
        for (const auto& [transfer, outcome] : finished)
            handing.insert(transfer->id);
        for (auto& [transfer, outcome] : finished) {
            if (!alive || generation != asked)
                return;
            if (handing.erase(transfer->id) == 1)
                transfer->done(outcome);
        }
    }

    bool FollowRedirection(Transfer& t, CURLcode result) {
        long status = 0;
        (void)curl_easy_getinfo(t.easy.get(), CURLINFO_RESPONSE_CODE, &status);
        if (result != CURLE_OK || !IsRedirect(status) || t.hops >= kMaxRedirects)
            return false;
        const std::optional<std::string> next =
            RedirectTarget(t.wireUrl, HeaderValue(t.head.Block(), "Location"));
        if (!next)
            return false; // the redirection answer itself is the last answer
        t.wireUrl = *next;
        ++t.hops;
        if (!RedirectKeepsMethod(status) && t.verb != "GET") {
            t.verb = "GET";
            t.form.clear();
        }
        return true;
    }

    SitePaceGate& Gate(const std::string& host) {
        auto it = gates.find(host);
        if (it == gates.end())
            it = gates.emplace(host, SitePaceGate(pace, perHost)).first;
        return it->second;
    }

    // A 429 or 503 with a Retry-After the site means: pause the host, then ask again.
    bool AskAgainLater(Transfer& t, CURLcode result) {
        long status = 0;
        (void)curl_easy_getinfo(t.easy.get(), CURLINFO_RESPONSE_CODE, &status);
        if (result != CURLE_OK || (status != 429 && status != 503))
            return false;
        const std::string value = HeaderValue(t.head.Block(), "Retry-After");
        const RetryAfter retry = ParseRetryAfter(value, std::chrono::system_clock::now());
        t.retryNote = RetryAfterText(retry, value);
        if (retry.kind != RetryAfter::Kind::Delay || t.retries >= kRetryAfterRetries)
            return false;
        const auto now = std::chrono::steady_clock::now();
        if (!t.retryWaitEnds)
            t.retryWaitEnds = now + retryBudget;
        const auto left = std::chrono::floor<std::chrono::seconds>(*t.retryWaitEnds - now);
        if (left <= std::chrono::seconds(0) && retry.delay > std::chrono::seconds(0)) {
            t.retryNote +=
                ", no wait left of this request's " + std::to_string(retryBudget.count()) + " s";
            return false;
        }
        ++t.retries;
        Gate(t.host).PauseUntil(now + std::min(retry.delay, left));
        t.wireUrl = *WireUrl(t.url);
        t.hops = 0;
        return true;
    }

    static FetchOutcome Outcome(Transfer& t, CURLcode result) {
        FetchOutcome outcome;
        (void)curl_easy_getinfo(t.easy.get(), CURLINFO_RESPONSE_CODE, &outcome.status);
        long osErrno = 0;
        (void)curl_easy_getinfo(t.easy.get(), CURLINFO_OS_ERRNO, &osErrno);
        const bool transferFailed =
            t.head.TooLong() || (result != CURLE_OK && !(result == CURLE_WRITE_ERROR && t.capped));
        if (t.head.TooLong())
            outcome.error = HeaderBlockTooLongText();
        else if (transferFailed)
            outcome.error = TransferFailureText(result, t.errorDetail, osErrno);
        else if (outcome.status < 200 || outcome.status > 299)
            outcome.error = "HTTP status " + std::to_string(outcome.status) +
                            (t.retryNote.empty() ? "" : " (" + t.retryNote + ")");
        outcome.ok = outcome.error.empty();
        if (!outcome.ok)
            NoteFailure(t.url, outcome.error);
        // A transfer that did not end whole gives no page, as HttpFetch gives none; an error
        // answer that arrived whole gives its body.
        if (!transferFailed)
            outcome.page = PageText(t);
        return outcome;
    }

    // Sets the transfer's current hop going; false when libcurl would not take it.
    bool Launch(Transfer& t) {
        t.easy.reset(curl_easy_init());
        t.head = AnswerHead();
        t.body.clear();
        t.capped = false;
        t.errorDetail[0] = '\0';
        if (!t.easy || !multi)
            return false;
        HttpExchangeRequest request;
        request.url = t.wireUrl;
        request.verb = t.verb;
        request.body = t.form;
        request.headerLines = HttpHeaderLines(HttpHeaderText(t.url, Text(), t.verb, t.form));
        request.timeout = stallTimeout;
        t.headers = HttpExchangeHeaderList(request);
        CURL* easy = t.easy.get();
        bool ok = ConfigureHttpExchange(easy, request, t.headers.get());
        auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
        set(curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeaderLine));
        set(curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t));
        set(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBodyBytes));
        set(curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t));
        set(curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t.errorDetail));
        // libcurl keeps a pointer to the form: the transfer's own copy outlives `request`.
        if (request.verb != "GET" && !t.form.empty())
            set(curl_easy_setopt(easy, CURLOPT_POSTFIELDS, t.form.data()));
        // Nothing here dispatches events, so libcurl's own timers keep the stall limit: no
        // connection within it, or less than a byte a second for as long, ends the transfer.
        const long stallSeconds = static_cast<long>((stallTimeout.count() + 999) / 1000);
        set(curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                             static_cast<long>(stallTimeout.count())));
        set(curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L));
        set(curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, stallSeconds));
        // A site that trickles bytes cannot hold one of the few slots for ever: the deadline of a
        // whole fetch, redirections included, bounds each request.
        set(curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, RemainingMs(t.deadline)));
        return ok && curl_multi_add_handle(multi.get(), easy) == CURLM_OK;
    }

    void Start(std::unique_ptr<Transfer> t) {
        if (!Launch(*t)) {
            Gate(t->host).Finished();
            FailLater(std::move(t), "the request could not be set up");
            return;
        }
        CURL* easy = t->easy.get();
        running.emplace(easy, std::move(t));
    }

    // Starts every waiting request its host's pace lets start now, in the order they were asked
    // for, and sets the pace timer for the first one held by an interval or a pause.
    void StartWaiting() {
        const auto now = SitePaceGate::Clock::now();
        std::optional<SitePaceGate::Clock::duration> soonest;
        for (auto it = waiting.begin(); it != waiting.end();) {
            SitePaceGate& gate = Gate((*it)->host);
            if (const auto elsewhere = LastRequestStarted((*it)->host))
                gate.StartedElsewhere(*elsewhere);
            const std::optional<SitePaceGate::Clock::duration> wait = gate.WaitBeforeStart(now);
            if (!wait || *wait > SitePaceGate::Clock::duration::zero()) {
                if (wait && (!soonest || *wait < *soonest))
                    soonest = *wait;
                ++it;
                continue;
            }
            gate.Started(now);
            NoteRequestStarted((*it)->host, now);
            std::unique_ptr<Transfer> t = std::move(*it);
            it = waiting.erase(it);
            t->deadline = std::chrono::steady_clock::now() + HttpDeadline();
            Start(std::move(t));
        }
        if (soonest)
            paceTimer.start(
                static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*soonest).count()));
    }

    // A failure found before anything went out is still reported from the event loop.
    void FailLater(std::unique_ptr<Transfer> t, std::string why) {
        const unsigned asked = generation;
        handing.insert(t->id);
        std::shared_ptr<Transfer> shared(std::move(t));
        QMetaObject::invokeMethod(
            owner,
            [this, asked, shared, why] {
                if (generation != asked || handing.erase(shared->id) == 0)
                    return;
                FetchOutcome outcome;
                outcome.error = why;
                NoteFailure(shared->url, why);
                shared->done(outcome);
            },
            Qt::QueuedConnection);
    }

    void Drop(MultiFetcher::RequestId id) {
        handing.erase(id);
        for (auto it = waiting.begin(); it != waiting.end(); ++it)
            if ((*it)->id == id) {
                waiting.erase(it);
                return;
            }
        for (auto it = running.begin(); it != running.end(); ++it)
            if (it->second->id == id) {
                curl_multi_remove_handle(multi.get(), it->first);
                Gate(it->second->host).Finished();
                running.erase(it);
                StartWaiting();
                return;
            }
    }

    void DropAll() {
        ++generation;
        for (auto& [easy, t] : running)
            curl_multi_remove_handle(multi.get(), easy);
        running.clear();
        waiting.clear();
        gates.clear();
        handing.clear();
        timer.stop();
        paceTimer.stop();
    }
};

std::optional<FailedFetch> LastFailedFetch() {
    std::lock_guard lock(lastFailureMutex);
    return lastFailure;
}

MultiFetcher::MultiFetcher(int perHost, std::chrono::milliseconds stallTimeout, QObject* parent)
    : QObject(parent), impl_(std::make_unique<Impl>(this, perHost, stallTimeout)) {}

MultiFetcher::~MultiFetcher() = default;

MultiFetcher::RequestId MultiFetcher::Get(const Text& url, Done done,
                                          const std::string& undeclaredCharset) {
    return Send(url, {}, std::move(done), undeclaredCharset);
}

MultiFetcher::RequestId MultiFetcher::Post(const Text& url, const Text& form, Done done,
                                           const std::string& undeclaredCharset) {
    return Send(url, form, std::move(done), undeclaredCharset, "POST");
}

MultiFetcher::RequestId MultiFetcher::Send(const Text& url, const Text& form, Done done,
                                           const std::string& undeclaredCharset,
                                           const std::string& verb) {
    auto t = std::make_unique<Transfer>();
    t->verb = verb;
    t->form = form;
    const RequestId id = ++impl_->lastId;
    t->id = id;
    t->url = url;
    t->undeclaredCharset = undeclaredCharset;
    t->done = std::move(done);
    t->host = PaceServer(url);
    const std::optional<std::string> wire = WireUrl(url);
    if (!wire) {
        impl_->FailLater(std::move(t), "the address names no reachable host");
        return id;
    }
    t->wireUrl = *wire;
    impl_->waiting.push_back(std::move(t));
    impl_->StartWaiting();
    return id;
}

void MultiFetcher::SetSitePace(SitePace pace) {
    impl_->pace = pace;
    for (auto& [host, gate] : impl_->gates)
        gate.SetPace(pace, impl_->perHost);
    const int siteLimit = std::min(pace.maxConcurrent, kMaxConcurrentRequestsPerSite);
    if (impl_->multi && siteLimit > impl_->perHost)
        curl_multi_setopt(impl_->multi.get(), CURLMOPT_MAX_HOST_CONNECTIONS,
                          static_cast<long>(siteLimit));
    impl_->StartWaiting();
}

void MultiFetcher::SetRetryAfterBudget(std::chrono::seconds budget) {
    impl_->retryBudget = budget;
}

void MultiFetcher::Cancel(RequestId request) {
    impl_->Drop(request);
}

void MultiFetcher::CancelAll() {
    impl_->DropAll();
}

int MultiFetcher::Running() const {
    return static_cast<int>(impl_->running.size());
}

int MultiFetcher::Waiting() const {
    return static_cast<int>(impl_->waiting.size());
}

} // namespace veltrane
