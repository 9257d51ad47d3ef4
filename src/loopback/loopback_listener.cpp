/*
 * Opens a TCP listening socket on the loopback address and a pipe used only as a wake-up signal.
 * Accept polls both, so a Wake from another thread unblocks it. The wake byte is never read, which
 * keeps the pipe readable and makes every later Accept return -1.
 */
#include "loopback/loopback_listener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace veltrane {

LoopbackListener::LoopbackListener(unsigned short port, int backlog, const char* what) {
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        throw std::system_error(errno, std::generic_category(), what);
    const int on = 1;
    // Lets a fixed port be bound again right after an earlier listener on it has closed.
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listenFd_, backlog) != 0 || pipe2(wakePipe_, O_CLOEXEC) != 0) {
        // errno is saved before Close, whose close calls may change it. Close is needed here
        // because a throwing constructor never runs the destructor.
        const int error = errno;
        Close();
        throw std::system_error(error, std::generic_category(), what);
    }
    // With port 0 the system picks the port, so the real one is read back from the bound socket.
    socklen_t length = sizeof address;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
}

LoopbackListener::~LoopbackListener() {
    Close();
}

int LoopbackListener::Accept() {
    pollfd watched[2] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    while (!woken_) {
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (woken_ || watched[1].revents != 0)
            return -1;
        if ((watched[0].revents & POLLIN) == 0)
            continue;
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        // A failed accept does not end the loop; it goes back to waiting.
        if (fd < 0)
            continue;
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return fd;
    }
    return -1;
}

void LoopbackListener::Wake() {
    woken_ = true;
    const char byte = 0;
    [[maybe_unused]] const auto n = write(wakePipe_[1], &byte, 1);
}

void LoopbackListener::Close() {
    for (int* fd : {&listenFd_, &wakePipe_[0], &wakePipe_[1]}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}

} // namespace veltrane
