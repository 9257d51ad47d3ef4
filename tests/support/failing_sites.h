#pragma once
// Sites on 127.0.0.1 that fail the way real sites fail before any answer: a certificate nobody
// trusts, a port where nothing listens, a server that takes the connection and never answers.

#include "support/temp_dir.h"

#include <string>
#include <sys/types.h>

namespace veltrane::test {

// A TLS server with a freshly made self-signed certificate (openssl s_server, which answers every
// request with a status page).
class SelfSignedTlsServer {
public:
    SelfSignedTlsServer();
    ~SelfSignedTlsServer();
    SelfSignedTlsServer(const SelfSignedTlsServer&) = delete;
    SelfSignedTlsServer& operator=(const SelfSignedTlsServer&) = delete;

    // "https://127.0.0.1:<port>/"
    [[nodiscard]] std::string Url() const;
    [[nodiscard]] const std::string& Certificate() const { return certificate_; }

private:
    TempDir dir_;
    std::string certificate_;
    unsigned short port_ = 0;
    pid_t pid_ = -1;
};

// A port of 127.0.0.1 that was free a moment ago: connections to it are refused.
[[nodiscard]] unsigned short RefusingPort();

// Listens on 127.0.0.1 and never accepts: a connection opens (the kernel completes it) and the
// request goes out, but no answer ever comes.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    // "http://127.0.0.1:<port>"
    [[nodiscard]] std::string Base() const;

private:
    int fd_ = -1;
    unsigned short port_ = 0;
};

} // namespace veltrane::test
