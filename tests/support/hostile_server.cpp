/*
 * Runs a loopback TCP server that answers each request with the bytes a caller's player chooses,
 * not with HTTP. One accept thread takes connections and starts a thread for each; that thread
 * reads the request head, records it, asks the player for a script, and sends its steps before
 * closing, resetting or holding the socket. The mutex guards the recorded requests, the connection
 * list and each descriptor. Every loop checks the atomic stopping flag, so Stop, run from the
 * destructor, can end and join every thread.
 */
#include "support/hostile_server.h"

#include "loopback/loopback_listener.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <list>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace veltrane {
namespace {

// A request head longer than this is not read further; the script plays all the same.
constexpr std::size_t kMaxRequestHeadBytes = 1u << 20;
// Pause sleeps in steps of this length, so a stop or a client that leaves is noticed within about
// 10 ms.
constexpr std::chrono::milliseconds kPauseStep{10};

// Loops because send may take only part of the bytes. MSG_NOSIGNAL turns a write to a closed peer
// into an error return instead of SIGPIPE. EINTR retries, and any other error gives false.
bool SendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// True while the client keeps its side of the connection open.
bool ClientStillThere(int fd) {
    // A zero timeout makes this a check, not a wait; nothing readable, or a poll error, counts as
    // still connected.
    pollfd watched{fd, POLLIN, 0};
    if (poll(&watched, 1, 0) <= 0)
        return true;
    char byte;
    const ssize_t n = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    // A peeked byte means the client sent more and is still there; 0 means an orderly close, and
    // other errors mean the connection is gone.
    return n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR));
}

} // namespace

struct HostileServer::Impl {
    // Connections live in a std::list because each thread keeps a reference to its entry, and
    // adding to a list never moves existing elements.
    struct Connection {
        int fd = -1; // guarded by mutex; -1 once closed
        std::thread thread;
    };

    Player player;
    std::unique_ptr<LoopbackListener> listener;
    unsigned short port = 0;
    std::atomic<bool> stopping{false};
    std::thread acceptThread;

    mutable std::mutex mutex;
    std::vector<std::string> requests;
    std::list<Connection> connections;

    void AcceptLoop();
    void Serve(Connection& connection);
    std::string ReadHead(int fd);
    bool Pause(int fd, std::chrono::milliseconds duration);
    bool Play(int fd, const HostileScript& script);
    void Finish(Connection& connection, HostileEnd end);
    void Stop();
};

HostileServer::HostileServer(Player player) : impl_(std::make_unique<Impl>()) {
    impl_->player = std::move(player);
    impl_->listener = std::make_unique<LoopbackListener>(0, 64, "hostile server");
    impl_->port = impl_->listener->Port();
    // Started last, so the accept thread sees the player, listener and port already set.
    impl_->acceptThread = std::thread([this] { impl_->AcceptLoop(); });
}

HostileServer::~HostileServer() {
    impl_->Stop();
}

unsigned short HostileServer::Port() const {
    return impl_->port;
}

std::string HostileServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(impl_->port) + path;
}

std::vector<std::string> HostileServer::Requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

// For "GET /a?b=1 HTTP/1.1", first is 3 and second is 10, so substr(4, 6) gives "/a?b=1". With no
// second delimiter, the target runs to the end of the request.
std::string HostileServer::TargetOf(const std::string& request) {
    const std::size_t first = request.find(' ');
    if (first == std::string::npos)
        return {};
    const std::size_t second = request.find_first_of(" \r\n", first + 1);
    return request.substr(first + 1, second == std::string::npos ? second : second - first - 1);
}

void HostileServer::Impl::Stop() {
    stopping = true;
    if (listener)
        listener->Wake();
    // The accept thread is joined first, so no connection is added while the list is walked below.
    if (acceptThread.joinable())
        acceptThread.join();
    {
        std::lock_guard lock(mutex);
        for (const Connection& connection : connections)
            if (connection.fd >= 0)
                shutdown(connection.fd, SHUT_RDWR); // wakes a thread blocked in recv or send
    }
    // Joined outside the lock: each thread takes the mutex in Finish, so holding it here would
    // keep them from ending.
    for (Connection& connection : connections)
        connection.thread.join();
    listener.reset();
}

void HostileServer::Impl::AcceptLoop() {
    for (int fd; (fd = listener->Accept()) >= 0;) {
        // The lock is held until the thread is stored. Serve takes the same lock before reading
        // fd, so it waits until the entry is filled.
        std::lock_guard lock(mutex);
        Connection& connection = connections.emplace_back();
        connection.fd = fd;
        connection.thread = std::thread([this, &connection] { Serve(connection); });
    }
}

void HostileServer::Impl::Serve(Connection& connection) {
    int fd;
    {
        std::lock_guard lock(mutex);
        fd = connection.fd;
    }
    const std::string head = ReadHead(fd);
    // A client that closed or failed before a full head is not recorded and gets no script.
    if (head.empty()) {
        Finish(connection, HostileEnd::Close);
        return;
    }
    {
        std::lock_guard lock(mutex);
        requests.push_back(head);
    }
    HostileScript script;
    try {
        script = player(head);
    } catch (...) {
        // A throwing player gets an empty script: nothing is sent and the connection closes
        // normally.
        script = {};
    }
    const bool played = Play(fd, script);
    // After a failed send or an interrupted pause, the script's own ending is skipped for a plain
    // close.
    Finish(connection, played ? script.end : HostileEnd::Close);
}

std::string HostileServer::Impl::ReadHead(int fd) {
    std::string head;
    char chunk[16 * 1024];
    while (!stopping && head.size() <= kMaxRequestHeadBytes) {
        // The search starts three bytes back, so a "\r\n\r\n" split across two reads is still
        // found.
        const std::size_t searchFrom = head.size() < 3 ? 0 : head.size() - 3;
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return {};
        head.append(chunk, static_cast<std::size_t>(n));
        if (const std::size_t end = head.find("\r\n\r\n", searchFrom); end != std::string::npos)
            return head.substr(0, end + 4);
    }
    // Reached only when stopping or past the size limit. The partial head is returned and, if not
    // empty, played like a complete one.
    return head;
}

// Waits in small steps, so that Stop is never held up; false when the client has gone or the
// server stops.
bool HostileServer::Impl::Pause(int fd, std::chrono::milliseconds duration) {
    const auto until = std::chrono::steady_clock::now() + duration;
    while (!stopping && ClientStillThere(fd)) {
        // The deadline is checked after each step, so a pause can run over by up to one step.
        if (std::chrono::steady_clock::now() >= until)
            return true;
        std::this_thread::sleep_for(kPauseStep);
    }
    return false;
}

bool HostileServer::Impl::Play(int fd, const HostileScript& script) {
    for (const HostileStep& step : script.steps) {
        // A repeat of 0 sends nothing for that step.
        for (std::size_t k = 0; k < step.repeat; ++k) {
            if (stopping || !SendAll(fd, step.bytes))
                return false;
            if (step.pause.count() > 0 && !Pause(fd, step.pause))
                return false;
        }
    }
    return true;
}

void HostileServer::Impl::Finish(Connection& connection, HostileEnd end) {
    if (end == HostileEnd::Hold)
        while (Pause(connection.fd, std::chrono::hours(1))) {
        }
    std::lock_guard lock(mutex);
    if (end == HostileEnd::Reset) {
        const linger abort{1, 0}; // closing with a zero linger time sends a reset
        setsockopt(connection.fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    close(connection.fd);
    // Marked closed under the lock, so Stop does not shut down a descriptor that is already
    // closed.
    connection.fd = -1;
}

} // namespace veltrane
