/*
 * Serves HTTP/1.1 on a loopback listener, with one accepting thread and one thread per connection.
 * Each connection thread reads requests from its own buffer, records them, calls the handler and
 * writes the answer. It keeps the connection until either side asks to close, a send fails or a
 * body is cut. The recorded requests, the unfinished bytes, the connection list and each
 * connection's fd are shared under one mutex.
 */
#include "loopback/loopback_server.h"

#include "loopback/loopback_listener.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <list>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace veltrane {

namespace {

// Limits on one request: headers up to 1 MiB and a body up to 16 MiB; past these the client gets
// 431 or 413.
constexpr std::size_t kMaxHeaderBytes = 1u << 20;
constexpr std::size_t kMaxBodyBytes = 16u << 20;
// At most 4096 requests and 4096 unfinished requests are kept, each unfinished one cut to its
// first 64 KiB; the oldest entry is dropped first.
constexpr std::size_t kMaxKeptRequests = 4096;
constexpr std::size_t kMaxKeptUnfinishedBytes = 64u << 10;
// Connections beyond 256 live ones are accepted and then closed at once.
constexpr std::size_t kMaxConnections = 256;
// Stall polls in 10 ms steps, so Stop waits at most about this long for a stalled thread.
constexpr std::chrono::milliseconds kStallStep{10};

bool EqualsIgnoreCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Strips spaces and tabs at both ends: "  a b\t" gives "a b", and all blanks give "".
std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Sends every byte of the pieces, or gives up when the peer is gone (or Stop shut the socket).
bool SendAll(int fd, std::string_view head, std::string_view body) {
    iovec parts[2] = {{const_cast<char*>(head.data()), head.size()},
                      {const_cast<char*>(body.data()), body.size()}};
    msghdr msg{};
    msg.msg_iov = parts;
    msg.msg_iovlen = 2;
    while (parts[0].iov_len + parts[1].iov_len > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE.
        const ssize_t n = sendmsg(fd, &msg, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A partial send moves through the pieces in order. With a 100-byte head, a 50-byte body
        // and 120 bytes sent, the head is done and 30 body bytes remain.
        auto left = static_cast<std::size_t>(n);
        for (auto& part : parts) {
            const std::size_t used = std::min(left, part.iov_len);
            part.iov_base = static_cast<char*>(part.iov_base) + used;
            part.iov_len -= used;
            left -= used;
        }
        if (parts[0].iov_len == 0) {
            msg.msg_iov = &parts[1];
            msg.msg_iovlen = 1;
        }
    }
    return true;
}

// What the connection reads next: a request, or a reason to answer with an error and close.
struct Parsed {
    enum class Outcome { Request, Closed, Malformed, HeadersTooLarge, BodyTooLarge, Unsupported };
    Outcome outcome = Outcome::Closed;
    HttpRequest request;
    bool keepAlive = true;
};

} // namespace

// A linear search in arrival order, so a repeated header yields its first value.
std::string HttpRequest::Header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (EqualsIgnoreCase(key, name))
            return value;
    return {};
}

struct LoopbackServer::Impl {
    // Each connection lives in a unique_ptr so its address stays fixed while the list changes; its
    // thread holds a reference to it.
    struct Connection {
        int fd = -1; // guarded by mutex; -1 once the connection thread has closed it
        std::thread thread;
        // Set as Serve's last step, after the socket is closed, so ReapFinished joins only threads
        // that are ending.
        std::atomic<bool> done{false};
    };

    Handler handler;
    std::unique_ptr<LoopbackListener> listener;
    unsigned short port = 0; // kept after Stop, when the listener is gone
    std::atomic<bool> stopping{false};
    std::thread acceptThread;
    std::once_flag stopOnce;

    mutable std::mutex mutex;
    std::deque<HttpRequest> requests;
    std::deque<std::string> unfinished;
    std::list<std::unique_ptr<Connection>> connections;

    void AcceptLoop();
    void Serve(Connection& connection);
    Parsed ReadRequest(int fd, std::string& pending);
    bool Respond(int fd, const HttpRequest& request, const HttpResponse& response, bool close);
    bool Stall(int fd, std::chrono::milliseconds duration);
    void Record(const HttpRequest& request);
    void RecordUnfinished(const std::string& raw);
    bool SendBody(int fd, std::string_view body, const HttpResponse& response);
    void ReapFinished();
    void CloseConnection(Connection& connection);
};

LoopbackServer::LoopbackServer(Handler handler, unsigned short port)
    : impl_(std::make_unique<Impl>()) {
    impl_->handler = std::move(handler);
    impl_->listener = std::make_unique<LoopbackListener>(port, 128, "loopback server");
    impl_->port = impl_->listener->Port();
    impl_->acceptThread = std::thread([this] { impl_->AcceptLoop(); });
}

LoopbackServer::~LoopbackServer() {
    Stop();
}

unsigned short LoopbackServer::Port() const {
    return impl_->port;
}

std::string LoopbackServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(impl_->port) + path;
}

std::vector<HttpRequest> LoopbackServer::Requests() const {
    std::lock_guard lock(impl_->mutex);
    return {impl_->requests.begin(), impl_->requests.end()};
}

std::vector<std::string> LoopbackServer::UnfinishedRequests() const {
    std::lock_guard lock(impl_->mutex);
    return {impl_->unfinished.begin(), impl_->unfinished.end()};
}

void LoopbackServer::Stop() {
    // call_once lets the destructor call Stop again after an explicit Stop, and keeps two threads
    // from stopping the server twice.
    std::call_once(impl_->stopOnce, [this] {
        Impl& impl = *impl_;
        impl.stopping = true;
        if (impl.listener)
            impl.listener->Wake();
        // The accept thread is joined before the connection list is taken, so no connection can be
        // added after the swap.
        if (impl.acceptThread.joinable())
            impl.acceptThread.join();
        std::list<std::unique_ptr<Impl::Connection>> connections;
        {
            std::lock_guard lock(impl.mutex);
            // Wakes every connection thread out of recv/send, even when a client keeps its
            // connection open and idle.
            for (const auto& connection : impl.connections)
                if (connection->fd >= 0)
                    shutdown(connection->fd, SHUT_RDWR);
            // Threads are joined outside the lock because each one takes the mutex in
            // CloseConnection before it ends.
            connections.swap(impl.connections);
        }
        for (auto& connection : connections)
            connection->thread.join();
        impl.listener.reset(); // from now on connections are refused
    });
}

void LoopbackServer::Impl::AcceptLoop() {
    for (int fd; (fd = listener->Accept()) >= 0;) {
        // Reaping runs before the lock is taken, since ReapFinished locks the mutex itself and
        // joins threads.
        ReapFinished();
        std::lock_guard lock(mutex);
        if (stopping || connections.size() >= kMaxConnections) {
            close(fd);
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        Connection& ref = *connection;
        connections.push_back(std::move(connection));
        // The thread starts while the lock is held; Serve's first step locks the mutex, so it
        // reads the fd only after the connection is in the list.
        ref.thread = std::thread([this, &ref] { Serve(ref); });
    }
}

void LoopbackServer::Impl::ReapFinished() {
    std::list<std::unique_ptr<Connection>> finished;
    {
        std::lock_guard lock(mutex);
        for (auto it = connections.begin(); it != connections.end();) {
            auto next = std::next(it);
            if ((*it)->done)
                finished.splice(finished.end(), connections, it);
            it = next;
        }
    }
    for (auto& connection : finished)
        connection->thread.join();
}

void LoopbackServer::Impl::CloseConnection(Connection& connection) {
    std::lock_guard lock(mutex);
    if (connection.fd >= 0) {
        // SHUT_WR sends the end of the stream before the descriptor is released. The fd becomes -1
        // under the lock, so Stop never shuts down a number that may already be reused.
        shutdown(connection.fd, SHUT_WR);
        close(connection.fd);
        connection.fd = -1;
    }
}

void LoopbackServer::Impl::Serve(Connection& connection) {
    int fd;
    {
        std::lock_guard lock(mutex);
        // Only this thread closes the fd, so the copy stays usable for the loop; Stop may shut it
        // down in the meantime, which makes recv and send fail.
        fd = connection.fd;
    }
    std::string pending;
    bool keepOpen = true;
    while (keepOpen && !stopping) {
        Parsed parsed = ReadRequest(fd, pending);
        // Whatever bytes were pending when reading stopped are kept as unfinished. An empty
        // buffer, as after a client closes between requests, records nothing.
        if (parsed.outcome != Parsed::Outcome::Request)
            RecordUnfinished(pending);
        if (parsed.outcome == Parsed::Outcome::Closed)
            break;
        // Every refusal gets one answer with Connection: close, and then the connection ends;
        // Malformed falls to the 400 default.
        if (parsed.outcome != Parsed::Outcome::Request) {
            HttpResponse refusal;
            switch (parsed.outcome) {
            case Parsed::Outcome::HeadersTooLarge:
                refusal.status = 431;
                refusal.reason = "Request Header Fields Too Large";
                break;
            case Parsed::Outcome::BodyTooLarge:
                refusal.status = 413;
                refusal.reason = "Content Too Large";
                break;
            case Parsed::Outcome::Unsupported:
                refusal.status = 501;
                refusal.reason = "Not Implemented";
                break;
            default:
                refusal.status = 400;
                refusal.reason = "Bad Request";
            }
            Respond(fd, parsed.request, refusal, true);
            break;
        }
        const HttpRequest& request = parsed.request;
        Record(request);
        HttpResponse response;
        // Any exception from the handler becomes a bare 500 with an empty body.
        try {
            response = handler(request);
        } catch (...) {
            response = HttpResponse{};
            response.status = 500;
            response.reason = "Internal Server Error";
        }
        // The connection closes when the client did not ask to keep it, or when the handler's
        // headers say Connection: close, matched after trimming and ignoring case.
        bool close = !parsed.keepAlive;
        for (const auto& [name, value] : response.headers)
            if (EqualsIgnoreCase(name, "Connection") && EqualsIgnoreCase(Trim(value), "close"))
                close = true;
        if (response.stallBeforeHeaders.count() > 0 && !Stall(fd, response.stallBeforeHeaders))
            break;
        // Respond returns false on a failed send or a cut body, so either one ends the connection.
        keepOpen = Respond(fd, request, response, close) && !close;
    }
    CloseConnection(connection);
    connection.done = true;
}

// Waits in small steps so that Stop is never held up; gives up early when the client hangs up.
bool LoopbackServer::Impl::Stall(int fd, std::chrono::milliseconds duration) {
    const auto until = std::chrono::steady_clock::now() + duration;
    while (!stopping && std::chrono::steady_clock::now() < until) {
        pollfd watched{fd, POLLIN, 0};
        const int ready = poll(&watched, 1, static_cast<int>(kStallStep.count()));
        // Data waiting in the socket would make each poll return at once, so the sleep keeps the
        // loop from spinning.
        if (ready > 0) {
            char byte;
            // Peeking does not consume the byte, so a pipelined request stays in the socket for
            // ReadRequest; a zero-byte read means the client hung up.
            const ssize_t n = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                return false;
            if (n > 0) // a pipelined request: nothing to learn until we answer
                std::this_thread::sleep_for(kStallStep);
        }
    }
    return !stopping;
}

void LoopbackServer::Impl::Record(const HttpRequest& request) {
    std::lock_guard lock(mutex);
    requests.push_back(request);
    if (requests.size() > kMaxKeptRequests)
        requests.pop_front();
}

void LoopbackServer::Impl::RecordUnfinished(const std::string& raw) {
    if (raw.empty())
        return;
    std::lock_guard lock(mutex);
    unfinished.push_back(raw.substr(0, kMaxKeptUnfinishedBytes));
    if (unfinished.size() > kMaxKeptRequests)
        unfinished.pop_front();
}

Parsed LoopbackServer::Impl::ReadRequest(int fd, std::string& pending) {
    Parsed parsed;
    char chunk[64 * 1024];
    // Appends one recv of up to 64 KiB to `pending`; it returns false on end of stream or on any
    // error other than EINTR.
    auto receive = [&]() -> bool {
        for (;;) {
            const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
            if (n > 0) {
                pending.append(chunk, static_cast<std::size_t>(n));
                return true;
            }
            if (n < 0 && errno == EINTR)
                continue;
            return false;
        }
    };

    std::size_t headerEnd;
    std::size_t searchFrom = 0;
    while ((headerEnd = pending.find("\r\n\r\n", searchFrom)) == std::string::npos) {
        if (pending.size() > kMaxHeaderBytes) {
            parsed.outcome = Parsed::Outcome::HeadersTooLarge;
            return parsed;
        }
        // The next search starts three bytes before the end, so a terminator split across two
        // reads is still found without rescanning. With 100 bytes ending in "\r\n\r", the search
        // resumes at 97.
        searchFrom = pending.size() < 3 ? 0 : pending.size() - 3;
        if (stopping || !receive()) {
            parsed.outcome = Parsed::Outcome::Closed;
            return parsed;
        }
    }
    headerEnd += 4;
    // One read can carry the terminator past the limit, so the head's length is checked again once
    // the terminator is found.
    if (headerEnd > kMaxHeaderBytes + 4) {
        parsed.outcome = Parsed::Outcome::HeadersTooLarge;
        return parsed;
    }

    HttpRequest& request = parsed.request;
    const std::string head = pending.substr(0, headerEnd - 4);
    std::size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const auto firstSpace = requestLine.find(' ');
    const auto lastSpace = requestLine.rfind(' ');
    // The method runs to the first space and the version follows the last one; the target is
    // everything between, so "GET /a b HTTP/1.1" gives the target "/a b".
    if (firstSpace == std::string::npos || firstSpace == 0 || lastSpace == firstSpace ||
        requestLine.compare(lastSpace + 1, 5, "HTTP/") != 0) {
        parsed.outcome = Parsed::Outcome::Malformed;
        return parsed;
    }
    request.method = requestLine.substr(0, firstSpace);
    request.target = requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1);

    // `head` stops before the blank line, so the last header line ends at npos and ends the loop;
    // a one-line head has no headers.
    while (lineEnd != std::string::npos) {
        const std::size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string line = head.substr(start, lineEnd - start);
        const auto colon = line.find(':');
        if (colon == std::string::npos || colon == 0) {
            parsed.outcome = Parsed::Outcome::Malformed;
            return parsed;
        }
        request.headers.emplace_back(line.substr(0, colon), Trim(line.substr(colon + 1)));
    }

    const std::string connection = Trim(request.Header("Connection"));
    const bool http10 = requestLine.compare(lastSpace + 1, std::string::npos, "HTTP/1.0") == 0;
    // HTTP/1.0 keeps the connection only on an explicit keep-alive; any other version keeps it
    // unless told to close.
    parsed.keepAlive = http10 ? EqualsIgnoreCase(connection, "keep-alive")
                              : !EqualsIgnoreCase(connection, "close");

    // Chunked or any other transfer coding is not parsed, so its presence answers 501.
    if (!request.Header("Transfer-Encoding").empty()) {
        parsed.outcome = Parsed::Outcome::Unsupported;
        return parsed;
    }
    std::size_t bodyLength = 0;
    const std::string lengthText = request.Header("Content-Length");
    if (!lengthText.empty()) {
        // Eleven or more digits make a number of at least 10^10, past the body limit, so they
        // answer 413 without calling stoull; any non-digit answers 400.
        if (lengthText.size() > 10 ||
            lengthText.find_first_not_of("0123456789") != std::string::npos) {
            parsed.outcome = lengthText.find_first_not_of("0123456789") == std::string::npos
                                 ? Parsed::Outcome::BodyTooLarge
                                 : Parsed::Outcome::Malformed;
            return parsed;
        }
        bodyLength = std::stoull(lengthText);
        if (bodyLength > kMaxBodyBytes) {
            parsed.outcome = Parsed::Outcome::BodyTooLarge;
            return parsed;
        }
    }
    // A client that waits for leave to send its body gets it at once.
    if (pending.size() < headerEnd + bodyLength &&
        EqualsIgnoreCase(Trim(request.Header("Expect")), "100-continue") &&
        !SendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n", {})) {
        parsed.outcome = Parsed::Outcome::Closed;
        return parsed;
    }
    // Reads until the declared body is whole; bytes beyond it stay in `pending` as the start of a
    // pipelined request.
    while (pending.size() < headerEnd + bodyLength) {
        if (stopping || !receive()) {
            parsed.outcome = Parsed::Outcome::Closed;
            return parsed;
        }
    }
    request.body = pending.substr(headerEnd, bodyLength);
    request.raw = pending.substr(0, headerEnd + bodyLength);
    pending.erase(0, headerEnd + bodyLength);
    parsed.outcome = Parsed::Outcome::Request;
    return parsed;
}

bool LoopbackServer::Impl::Respond(int fd, const HttpRequest& request, const HttpResponse& response,
                                   bool close) {
    std::string head =
        "HTTP/1.1 " + std::to_string(response.status) + " " + response.reason + "\r\n";
    bool hasLength = false;
    bool hasConnection = false;
    for (const auto& [name, value] : response.headers) {
        head += name + ": " + value + "\r\n";
        hasLength = hasLength || EqualsIgnoreCase(name, "Content-Length");
        hasConnection = hasConnection || EqualsIgnoreCase(name, "Connection");
    }
    // Content-Length is the full body size even for HEAD or a cut body, so in the cut case the
    // client expects bytes it never receives.
    if (!hasLength)
        head += "Content-Length: " + std::to_string(response.Body().size()) + "\r\n";
    if (close && !hasConnection)
        head += "Connection: close\r\n";
    head += "\r\n";

    std::string_view body = response.Body();
    if (request.method == "HEAD")
        body = {};
    // The default closeAfterBodyBytes is the largest size_t, so only a smaller setting cuts the
    // body; a cut returns false so that Serve closes the socket.
    const bool cut = response.closeAfterBodyBytes < body.size();
    if (cut)
        body = body.substr(0, response.closeAfterBodyBytes);
    if (response.pieceBytes == 0)
        return SendAll(fd, head, body) && !cut;
    return SendAll(fd, head, {}) && SendBody(fd, body, response) && !cut;
}

bool LoopbackServer::Impl::SendBody(int fd, std::string_view body, const HttpResponse& response) {
    while (!body.empty()) {
        // With a 10-byte body and pieceBytes 4, pieces of 4, 4 and 2 go out, with a pause after
        // the first two only; a hang-up or Stop during a pause ends the sending.
        const std::string_view piece = body.substr(0, response.pieceBytes);
        body.remove_prefix(piece.size());
        if (!SendAll(fd, piece, {}))
            return false;
        if (!body.empty() && response.pieceDelay.count() > 0 && !Stall(fd, response.pieceDelay))
            return false;
    }
    return true;
}

} // namespace veltrane
