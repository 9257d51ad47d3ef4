// The loopback server spoken to over plain sockets, byte for byte: the tests of the fetcher, the
// demo site and the workflows all stand on it.
#include "loopback/loopback_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <future>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace veltrane {
namespace {

using namespace std::chrono_literals;

// A client socket connected to the server, reading with a time-out so no test can hang on it.
class RawClient {
public:
    explicit RawClient(unsigned short port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        // The ten-second receive time-out makes a stalled recv return -1, which ends the Receive
        // loop instead of blocking the test forever.
        timeval wait{10, 0};
        if (fd_ < 0 || setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) != 0 ||
            connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("connect");
    }
    ~RawClient() { close(fd_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    void Send(const std::string& bytes) {
        // MSG_NOSIGNAL makes a send to a peer that already closed return an error rather than
        // raising SIGPIPE and killing the test process.
        ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    // Reads until `enough` bytes have arrived or the server closes.
    std::string Receive(std::size_t enough = static_cast<std::size_t>(-1)) {
        std::string got;
        char buffer[4096];
        // With the default limit of the largest size_t, only recv returning 0 (server closed) or
        // -1 (time-out or error) ends the loop; a finite limit stops as soon as at least that many
        // bytes arrived.
        while (got.size() < enough) {
            const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }
    // Shutting down both directions leaves the socket open, so a later Receive sees end of stream
    // at once and returns what is already buffered, here nothing.
    void HangUp() { shutdown(fd_, SHUT_RDWR); }

private:
    int fd_ = -1;
};

// Joins method, target and body with single spaces, so GET /a?b=1 with no body yields "GET /a?b=1
// ", eleven bytes, matching the Content-Length the first test expects.
HttpResponse Echo(const HttpRequest& request) {
    HttpResponse response;
    response.body = request.method + " " + request.target + " " + request.body;
    return response;
}

TEST(LoopbackServer, AnswersPipelinedRequestsOnOneConnectionAndRecordsThemRaw) {
    LoopbackServer server(Echo);
    RawClient client(server.Port());
    const std::string first = "GET /a?b=1 HTTP/1.1\r\nHost: x\r\nX-Two:  spaced \r\n\r\n";
    const std::string second = "post /form HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nq=1";
    const std::string third = "GET /last HTTP/1.1\r\nConnection: close\r\n\r\n";
    // All three requests go out in one write, so the server must split them itself; the third asks
    // for Connection: close, which is what lets the default Receive end.
    client.Send(first + second + third);
    EXPECT_EQ(client.Receive(),
              "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nGET /a?b=1 "
              "HTTP/1.1 200 OK\r\nContent-Length: 14\r\n\r\npost /form q=1"
              "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\nGET /last ");

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].raw, first);
    // The lookup name is lower case while the request sent X-Two, and the two spaces before and
    // one after the value are gone.
    EXPECT_EQ(requests[0].Header("x-two"), "spaced");
    EXPECT_EQ(requests[1].raw, second);
    // The method is kept exactly as sent, in lower case.
    EXPECT_EQ(requests[1].method, "post");
    EXPECT_EQ(requests[1].body, "q=1");
    EXPECT_EQ(requests[2].target, "/last");
}

TEST(LoopbackServer, RefusesWhatItCannotReadAndKeepsTheBytes) {
    struct Case {
        std::string request;
        std::string statusLine;
    };
    const Case cases[] = {
        {"garbage\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET / HTTP/1.1\r\nno colon here\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"POST / HTTP/1.1\r\nContent-Length: 12x\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"POST / HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n",
         "HTTP/1.1 413 Content Too Large"},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", "HTTP/1.1 501 Not Implemented"},
    };
    LoopbackServer server(Echo);
    // Each case gets a fresh connection, and reading to end of stream relies on the server closing
    // after its error reply.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        RawClient client(server.Port());
        client.Send(c.request);
        const std::string answer = client.Receive();
        // Only the status line is compared, everything up to the first CRLF.
        EXPECT_EQ(answer.substr(0, answer.find("\r\n")), c.statusLine);
    }
    // Refused requests are absent from Requests but kept as raw bytes in UnfinishedRequests, one
    // per case in sending order.
    EXPECT_TRUE(server.Requests().empty());
    const auto unfinished = server.UnfinishedRequests();
    ASSERT_EQ(unfinished.size(), std::size(cases));
    EXPECT_EQ(unfinished[0], "garbage\r\n\r\n");
}

TEST(LoopbackServer, RecordsARequestTheClientGaveUpOn) {
    LoopbackServer server(Echo);
    {
        RawClient client(server.Port());
        // Ten body bytes are promised but only three are sent before hanging up.
        client.Send("POST /x HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc");
        client.HangUp();
        EXPECT_EQ(client.Receive(), "");
    }
    std::vector<std::string> unfinished;
    // The server notices the hang-up on its own thread, so this polls for up to 500 times 10 ms,
    // about five seconds.
    for (int i = 0; i < 500 && unfinished.empty(); ++i) {
        std::this_thread::sleep_for(10ms);
        unfinished = server.UnfinishedRequests();
    }
    ASSERT_EQ(unfinished.size(), 1u);
    EXPECT_EQ(unfinished[0], "POST /x HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc");
    EXPECT_TRUE(server.Requests().empty());
}

TEST(LoopbackServer, InvitesTheBodyOfAClientThatExpectsContinue) {
    LoopbackServer server(Echo);
    RawClient client(server.Port());
    client.Send("POST /up HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n");
    const std::string interim = "HTTP/1.1 100 Continue\r\n\r\n";
    // The body is sent only after the interim reply has been read, so the server must answer 100
    // Continue before waiting for the body.
    EXPECT_EQ(client.Receive(interim.size()), interim);
    client.Send("ok");
    const std::string final = "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nPOST /up ok";
    EXPECT_EQ(client.Receive(final.size()), final);
}

TEST(LoopbackServer, MisbehavesOnRequest) {
    LoopbackServer server([](const HttpRequest& request) {
        HttpResponse response;
        response.body = "0123456789";
        if (request.target == "/cut")
            response.closeAfterBodyBytes = 4;
        if (request.target == "/pieces") {
            // Ten bytes in pieces of three give four writes of 3, 3, 3 and 1 bytes; the client
            // sees the same bytes as an unbroken reply.
            response.pieceBytes = 3;
            response.pieceDelay = 5ms;
        }
        if (request.target == "/throw")
            throw std::runtime_error("handler failed");
        return response;
    });
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n";
    struct Case {
        std::string target;
        std::string answer;
        bool hangsUp;
    };
    const Case cases[] = {
        {"/cut", head + "0123", true}, // promised ten bytes, sent four, hung up
        {"/pieces", head + "0123456789", false},
        {"/throw", "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        RawClient client(server.Port());
        client.Send("GET " + c.target + " HTTP/1.1\r\n\r\n");
        // Connections that stay open are read only up to the expected length; reading to end of
        // stream would instead wait out the ten-second time-out.
        EXPECT_EQ(client.Receive(c.hangsUp ? std::size_t(-1) : c.answer.size()), c.answer);
    }
}

TEST(LoopbackServer, StopIsNotHeldUpByIdleOrStalledConnections) {
    auto server = std::make_unique<LoopbackServer>([](const HttpRequest&) {
        HttpResponse response;
        response.stallBeforeHeaders = 10min;
        return response;
    });
    const unsigned short port = server->Port();
    RawClient idle(port);
    RawClient waiting(port);
    waiting.Send("GET / HTTP/1.1\r\n\r\n");
    // Waiting until the request is recorded ensures the handler's ten-minute stall has begun
    // before Stop is called.
    for (int i = 0; i < 500 && server->Requests().empty(); ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(server->Requests().size(), 1u);

    // Stop runs on another thread so a hang shows up as the 60-second wait failing.
    auto stopped = std::async(std::launch::async, [&server] { server->Stop(); });
    ASSERT_EQ(stopped.wait_for(60s), std::future_status::ready) << "Stop hangs";
    EXPECT_EQ(waiting.Receive(), ""); // closed without an answer
    EXPECT_EQ(idle.Receive(), "");
    // Once stopped, connecting is refused and the RawClient constructor throws.
    EXPECT_THROW(RawClient{port}, std::runtime_error); // nobody listens any more
}

} // namespace
} // namespace veltrane
