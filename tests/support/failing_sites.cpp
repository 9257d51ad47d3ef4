#include "support/failing_sites.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <netinet/in.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace veltrane::test {
namespace {

sockaddr_in Loopback(unsigned short port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// Port 0 lets the kernel choose a free port; getsockname reads back which one it picked.
unsigned short BoundPort(int fd) {
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot bind a loopback port");
    return ntohs(address.sin_port);
}

// Probes by connecting and closing at once; true once something listens on the port.
bool Accepting(unsigned short port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(port);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

} // namespace

SelfSignedTlsServer::SelfSignedTlsServer() {
    const std::string key = dir_.File("key.pem");
    certificate_ = dir_.File("cert.pem");
    const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "
                             "/CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
                             key + " -out " + certificate_ + " >/dev/null 2>&1";
    // The key and certificate live in the object's temporary directory and are made anew for each
    // server.
    if (std::system(make.c_str()) != 0)
        throw std::runtime_error("openssl could not make a certificate");
    // A port that was free a moment ago, handed to s_server to listen on.
    port_ = RefusingPort();
    const std::string port = std::to_string(port_);
    const char* argv[] = {"openssl", "s_server",   "-quiet", "-www",
                          "-accept", port.c_str(), "-cert",  certificate_.c_str(),
                          "-key",    key.c_str(),  nullptr};
    if (posix_spawnp(&pid_, "openssl", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        throw std::runtime_error("openssl s_server did not start");
    // Waits at most 500 × 10 ms = 5 s for s_server to accept, and goes on even if it never does.
    for (int i = 0; i < 500 && !Accepting(port_); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Reaps the child after SIGTERM so it leaves no zombie.
SelfSignedTlsServer::~SelfSignedTlsServer() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

std::string SelfSignedTlsServer::Url() const {
    return "https://127.0.0.1:" + std::to_string(port_) + "/";
}

// The port is bound and then closed at once, so while nothing else takes it a connection there is
// refused.
unsigned short RefusingPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const unsigned short port = BoundPort(fd);
    close(fd);
    return port;
}

SilentServer::SilentServer() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    port_ = BoundPort(fd_);
    // Listens but never accepts: up to the backlog of 16, connections complete and then get no
    // reply.
    if (listen(fd_, 16) != 0)
        throw std::runtime_error("cannot listen on a loopback port");
}

SilentServer::~SilentServer() {
    close(fd_);
}

std::string SilentServer::Base() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

} // namespace veltrane::test
