#pragma once
// The listening end that both loopback servers stand on: a socket on 127.0.0.1, and a pipe that
// wakes the accepting thread when the server stops.

#include <atomic>

namespace veltrane {

class LoopbackListener {
public:
    // Listens on 127.0.0.1:`port` (0: a free port that the system picks). Throws
    // std::system_error naming `what` when it cannot.
    LoopbackListener(unsigned short port, int backlog, const char* what);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    [[nodiscard]] unsigned short Port() const { return port_; }

    // Waits for the next connection and returns its socket (close-on-exec, without Nagle's
    // delay); -1 once Wake has been called or the socket has failed.
    [[nodiscard]] int Accept();
    // Makes Accept return -1, now and from then on. Any thread may call it.
    void Wake();

private:
    void Close();

    int listenFd_ = -1;
    int wakePipe_[2] = {-1, -1};
    unsigned short port_ = 0;
    std::atomic<bool> woken_{false};
};

} // namespace veltrane
