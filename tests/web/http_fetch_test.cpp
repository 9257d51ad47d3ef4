// The fetcher against a real HTTP server on 127.0.0.1 that records the raw bytes of every
// request, so each test checks what actually went over the wire.
#include "loopback/loopback_server.h"
#include "support/failing_sites.h"
#include "support/temp_dir.h"
#include "text/codepage.h"
#include "web/http_fetch.h"
#include "web/pending_events.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <curl/curl.h>
#include <filesystem>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace veltrane {
namespace {

using namespace std::chrono_literals;

// These are the default lines the fetcher adds. The tests expect Accept, Referer and
// Accept-Language in that order after the caller's own lines.
const std::string kUserAgent = "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
const std::string kAccept =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*";
const std::string kLanguage = "Accept-Language: zh-cn";
// This line, with Content-Length, is expected only when a POST carries a non-empty body.
const std::string kFormType = "Content-Type: application/x-www-form-urlencoded";

// Builds the loopback server's answer. The reason phrase is only for the status line, and the
// extra headers go out in the order given.
HttpResponse Answer(std::string body, int status = 200,
                    std::vector<std::pair<std::string, std::string>> headers = {}) {
    HttpResponse response;
    response.status = status;
    response.reason = status == 200 ? "OK" : "Other";
    response.body = std::move(body);
    response.headers = std::move(headers);
    return response;
}

// The request as it must appear on the wire: request line, Host, User-Agent, then exactly
// `lines`, the blank line and the body.
std::string Wire(const std::string& requestLine, const std::string& host,
                 const std::vector<std::string>& lines, const std::string& body = "") {
    // Host and User-Agent always lead, and a blank line ends the head before the body. Comparing
    // the whole raw request therefore checks the order of the lines, and that no line was added or
    // dropped.
    std::string raw = requestLine + "\r\nHost: " + host + "\r\n" + kUserAgent + "\r\n";
    for (const auto& line : lines)
        raw += line + "\r\n";
    return raw + "\r\n" + body;
}

std::string HostOf(const LoopbackServer& server) {
    // Host as the fetcher writes it for a numeric loopback address with its port.
    return "127.0.0.1:" + std::to_string(server.Port());
}

class HttpFetchTest : public ::testing::Test {
protected:
    // The hook and the time-out are reset on both sides of every test, so what one test sets does
    // not reach the next.
    void SetUp() override {
        SetPendingEventsHook(nullptr);
        SetHttpTimeout(5000ms);
    }
    void TearDown() override {
        SetPendingEventsHook(nullptr);
        SetHttpTimeout(kDefaultHttpTimeout);
    }
};

TEST_F(HttpFetchTest, VerbBodyAndContentLinesFollowTheMethod) {
    struct Case {
        std::optional<Text> method;
        std::optional<Text> body;
        std::string verb;
        bool bodySent;
    };
    // Only a method equal to POST, in any letter case, sends the body, and only when that body is
    // non-empty. The verb keeps the caller's spelling. Any other method, whether empty, absent or
    // PUT, goes out as GET and drops the body.
    const Case cases[] = {
        {std::nullopt, std::nullopt, "GET", false},  {Text(""), Text("a=1"), "GET", false},
        {Text("get"), Text("a=1"), "GET", false},    {Text("PUT"), Text("a=1"), "GET", false},
        {Text("POST"), Text("a=1"), "POST", true},   {Text("post"), Text("a=1"), "post", true},
        {Text("Post"), Text("a=1"), "Post", true},   {Text("POST"), Text(""), "POST", false},
        {Text("POST"), std::nullopt, "POST", false},
    };
    LoopbackServer server([](const HttpRequest&) { return Answer("page"); });
    const std::string url = server.Url("/search.php?s=1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method.value_or("(absent)") + " " + c.body.value_or("(absent)"));
        EXPECT_EQ(HttpFetch(url, c.method, std::nullopt, std::nullopt, c.body), "page");
        // With no referrer given, the address fetched is sent as the Referer.
        std::vector<std::string> lines = {kAccept, "Referer: " + url, kLanguage};
        if (c.bodySent) {
            lines.push_back(kFormType);
            lines.push_back("Content-Length: 3");
        }
        const auto requests = server.Requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.back().raw, Wire(c.verb + " /search.php?s=1 HTTP/1.1", HostOf(server),
                                            lines, c.bodySent ? "a=1" : ""));
    }
    // One request per case: nothing was retried or sent twice.
    EXPECT_EQ(server.Requests().size(), std::size(cases));
}

TEST_F(HttpFetchTest, DefaultLinesAreAddedOnlyWhenTheirNameIsAbsent) {
    struct Case {
        std::string extra;
        std::vector<std::string> lines; // "REFERER" stands for the default referrer line
    };
    // A default line is dropped when the caller's text contains its name followed by a colon and a
    // space, in any letter case and anywhere in a line. So "X-Referer: a" drops Referer,
    // "Accept:text/html" (no space) keeps the default Accept, and "ACCEPT-LANGUAGE: en" drops only
    // Accept-Language. The caller's lines come first.
    const Case cases[] = {
        {"", {kAccept, "REFERER", kLanguage}},
        {"accept: text/html\r\n", {"accept: text/html", "REFERER", kLanguage}},
        {"Accept:text/html\r\n", {"Accept:text/html", kAccept, "REFERER", kLanguage}},
        {"X-Referer: a\r\n", {"X-Referer: a", kAccept, kLanguage}},
        {"ACCEPT-LANGUAGE: en\r\nX-B: 2\r\n",
         {"ACCEPT-LANGUAGE: en", "X-B: 2", kAccept, "REFERER"}},
        // Without its final CR LF the caller's last line runs on into the first default line.
        {"X-Last: z", {"X-Last: z" + kAccept, "REFERER", kLanguage}},
        // A line with an empty value is sent as it was given.
        {"X-Empty:\r\n", {"X-Empty:", kAccept, "REFERER", kLanguage}},
        // An empty line cannot end the header block early, nor smuggle in a second request.
        {"X-A: 1\r\n\r\nGET /smuggled HTTP/1.1\r\n", {"X-A: 1", kAccept, "REFERER", kLanguage}},
    };
    LoopbackServer server([](const HttpRequest&) { return Answer("ok"); });
    const std::string url = server.Url("/h");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        EXPECT_EQ(HttpFetch(url, std::nullopt, std::nullopt, Text(c.extra)), "ok");
        std::vector<std::string> lines = c.lines;
        for (auto& line : lines)
            if (line == "REFERER")
                line = "Referer: " + url;
        const auto requests = server.Requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.back().raw, Wire("GET /h HTTP/1.1", HostOf(server), lines));
    }
    EXPECT_EQ(server.Requests().size(), std::size(cases));
}

TEST_F(HttpFetchTest, PostsTwoByteCharactersWithTheirByteLength) {
    LoopbackServer server([](const HttpRequest&) { return Answer("found"); });
    const Text form = "searchkey=" + Gb("三体") + "&type=1";
    const std::string url = server.Url("/modules/search.php");
    // The length counts bytes, not characters: 10 for "searchkey=" and 7 for "&type=1" leave 4
    // bytes for the two characters.
    EXPECT_EQ(HttpFetch(url, Text("POST"), std::nullopt, std::nullopt, form), "found");
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].raw,
              Wire("POST /modules/search.php HTTP/1.1", HostOf(server),
                   {kAccept, "Referer: " + url, kLanguage, kFormType, "Content-Length: 21"}, form));
}

TEST_F(HttpFetchTest, SplitsTheAddressAndEscapesItInTheReferrer) {
    LoopbackServer server([](const HttpRequest&) { return Answer("ok"); });
    const std::string port = std::to_string(server.Port());
    struct Case {
        std::string url;
        std::string requestLine;
        std::string host;
        std::string referrer;
    };
    // The cases show how the address is split. Host is lower-cased and the fragment leaves the
    // request line, but the referrer keeps the address exactly as given. An address without a
    // scheme is taken as plain http, with "/" as its target.
    const Case cases[] = {
        {"http://LocalHost:" + port + "/Book/1.html?x=1#top", "GET /Book/1.html?x=1 HTTP/1.1",
         "localhost:" + port, "http://LocalHost:" + port + "/Book/1.html?x=1#top"},
        {"127.0.0.1:" + port, "GET / HTTP/1.1", "127.0.0.1:" + port, "127.0.0.1:" + port},
        // Bytes a request line cannot carry are percent-encoded, in the referrer too; the rest of
        // the address stays as it was given.
        {"HTTP://127.0.0.1:" + port + "/a b/" + Gb("中") + "?q=" + Gb("文"),
         "GET /a%20b/%D6%D0?q=%CE%C4 HTTP/1.1", "127.0.0.1:" + port,
         "HTTP://127.0.0.1:" + port + "/a%20b/%D6%D0?q=%CE%C4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(HttpFetch(c.url), "ok");
        const auto requests = server.Requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.back().raw,
                  Wire(c.requestLine, c.host, {kAccept, "Referer: " + c.referrer, kLanguage}));
    }
}

TEST_F(HttpFetchTest, AddressesThatNameNoServerGiveTheEmptyText) {
    // None of these addresses names a server that can be reached: the host is missing, empty or
    // holds a space, the port is out of range or negative, or the query follows the host directly.
    for (const Text url : {"", "/only/a/path", "http://:81/a", "http://site?q=1",
                           "http://site:70000/", "http://site:-5/", "https://", "http://a b/"}) {
        SCOPED_TRACE(url);
        // Seeding "stale" shows that the headers text is cleared on failure, not left as it was.
        Text headers = "stale";
        EXPECT_EQ(HttpFetch(url, std::nullopt, std::nullopt, std::nullopt, std::nullopt, &headers),
                  "");
        EXPECT_EQ(headers, "");
    }
}

TEST_F(HttpFetchTest, FollowsARedirectionChain) {
    std::atomic<unsigned short> port{0};
    LoopbackServer server([&port](const HttpRequest& request) {
        // A relative Location resolves against the current address: "two?x=1" seen at /one leads
        // to /two?x=1. The next hop then moves to an absolute address with another host name.
        if (request.target == "/one")
            return Answer("moved", 302, {{"Location", "two?x=1"}});
        if (request.target == "/two?x=1")
            return Answer("moved", 301,
                          {{"Location", "http://localhost:" + std::to_string(port) + "/three"}});
        return Answer("arrived at " + request.target);
    });
    port = server.Port();
    Text headers;
    EXPECT_EQ(HttpFetch(server.Url("/one"), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                        &headers),
              "arrived at /three");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].target, "/two?x=1");
    EXPECT_EQ(requests[2].Header("Host"), "localhost:" + std::to_string(server.Port()));
    // Every hop carries the header text built for the address the caller gave.
    EXPECT_EQ(requests[2].Header("Referer"), server.Url("/one"));
    // The headers text is the head of the last answer, not that of a redirection along the way.
    EXPECT_EQ(headers.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << headers;
}

TEST_F(HttpFetchTest, APostRedirectedBy302BecomesAGetAndBy307StaysAPost) {
    LoopbackServer server([](const HttpRequest& request) {
        if (request.target == "/see-other")
            return Answer("", 302, {{"Location", "/result"}});
        if (request.target == "/again")
            return Answer("", 307, {{"Location", "/result"}});
        return Answer(request.method + " " + request.body);
    });
    const std::string host = HostOf(server);
    // The lower-case "post" redirected by 302 arrives as a GET without its body, so the handler
    // answers "GET " followed by an empty body. The 307 keeps both the POST and its body.
    EXPECT_EQ(
        HttpFetch(server.Url("/see-other"), Text("post"), std::nullopt, std::nullopt, Text("a=1")),
        "GET ");
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].raw, Wire("GET /result HTTP/1.1", host,
                                    {kAccept, "Referer: " + server.Url("/see-other"), kLanguage}));

    EXPECT_EQ(
        HttpFetch(server.Url("/again"), Text("POST"), std::nullopt, std::nullopt, Text("b=2")),
        "POST b=2");
    requests = server.Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[3].raw, Wire("POST /result HTTP/1.1", host,
                                    {kAccept, "Referer: " + server.Url("/again"), kLanguage,
                                     kFormType, "Content-Length: 3"},
                                    "b=2"));
}

TEST_F(HttpFetchTest, RedirectionsOutsideHttpAreNotFollowedAndLoopsEnd) {
    LoopbackServer server([](const HttpRequest& request) {
        if (request.target == "/file")
            return Answer("refused hop", 302, {{"Location", "file:///etc/passwd"}});
        if (request.target == "/script")
            return Answer("refused hop", 302, {{"Location", "javascript:alert(1)"}});
        if (request.target == "/control-host") // decoded, the host would carry a DEL
            return Answer("refused hop", 302, {{"Location", "http://a%7Fb/x"}});
        if (request.target == "/nowhere")
            return Answer("no location", 302);
        return Answer("round", 302, {{"Location", "/loop"}});
    });
    // Each refused Location ends the fetch at once, and the redirection's own body is the page; no
    // request goes to the new address.
    for (const char* path : {"/file", "/script", "/control-host"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(HttpFetch(server.Url(path)), "refused hop");
    }
    EXPECT_EQ(HttpFetch(server.Url("/nowhere")), "no location");
    EXPECT_EQ(server.Requests().size(), 4u);
    EXPECT_EQ(HttpFetch(server.Url("/loop")), "round");
    // /loop redirects to itself. The fetcher follows twenty hops, then stops and returns the body
    // of the last 302, which makes 21 more requests.
    EXPECT_EQ(server.Requests().size(), 4u + 21u); // the first request and twenty hops
}

TEST_F(HttpFetchTest, ErrorAnswersGiveTheirBody) {
    LoopbackServer server([](const HttpRequest&) { return Answer("<h1>Not Found</h1>", 404); });
    EXPECT_EQ(HttpFetch(server.Url("/missing")), "<h1>Not Found</h1>");
}

TEST_F(HttpFetchTest, BodyStopsAtItsFirstZeroByte) {
    // The answers are built with explicit lengths so that the zero byte is really sent. The page
    // is cut before its first zero, so a zero at the start gives the empty text.
    LoopbackServer server([](const HttpRequest& request) {
        return Answer(request.target == "/zero-first" ? std::string("\0abc", 4)
                                                      : std::string("abc\0def", 7));
    });
    EXPECT_EQ(HttpFetch(server.Url("/middle")), "abc");
    EXPECT_EQ(HttpFetch(server.Url("/zero-first")), "");
}

TEST_F(HttpFetchTest, RefusedConnectionGivesTheEmptyText) {
    unsigned short port;
    {
        // The server is gone at the end of the block, so nothing listens on its port any more.
        LoopbackServer gone([](const HttpRequest&) { return Answer("x"); });
        port = gone.Port();
    }
    Text headers = "stale";
    EXPECT_EQ(HttpFetch("http://127.0.0.1:" + std::to_string(port) + "/", std::nullopt,
                        std::nullopt, std::nullopt, std::nullopt, &headers),
              "");
    EXPECT_EQ(headers, "");
}

TEST_F(HttpFetchTest, ServerClosingMidBodyIsAFailedFetch) {
    LoopbackServer server([](const HttpRequest&) {
        HttpResponse response = Answer("0123456789");
        // Only four of the ten promised bytes are sent before the connection closes, so the body
        // falls short of its Content-Length.
        response.closeAfterBodyBytes = 4;
        return response;
    });
    EXPECT_EQ(HttpFetch(server.Url("/cut")), "");
}

TEST_F(HttpFetchTest, StalledServersEndAtTheTimeOut) {
    // 300 ms with nothing arriving ends the fetch, long before the sixty-second stalls.
    SetHttpTimeout(300ms);
    LoopbackServer server([](const HttpRequest& request) {
        HttpResponse response = Answer("abcdefgh");
        if (request.target == "/silent") {
            response.stallBeforeHeaders = 60s;
        } else {
            // /halfway sends its first 4 bytes and then nothing for a minute, so the stall watch
            // ends the fetch with half a body.
            response.pieceBytes = 4;
            response.pieceDelay = 60s;
        }
        return response;
    });
    int calls = 0;
    SetPendingEventsHook([&calls] { ++calls; });
    EXPECT_EQ(HttpFetch(server.Url("/silent")), "");
    EXPECT_GT(calls, 5); // the window lived on while the answer did not come
    EXPECT_EQ(HttpFetch(server.Url("/halfway")), ""); // half a page is no page
}

TEST_F(HttpFetchTest, AbandonedFetchesEndAtOnceAndLaterOnesRunAsUsual) {
    SetHttpTimeout(60s);
    LoopbackServer server([](const HttpRequest& request) {
        HttpResponse response = Answer("abcdefgh");
        if (request.target == "/halfway") {
            response.pieceBytes = 4;
            response.pieceDelay = 60s;
        }
        return response;
    });
    // The window closes while the first half is in: the fetch ends, failed, instead of waiting
    // a minute for the rest.
    bool abandoned = false;
    // The hook runs inside the fetch's own event processing. It abandons once the request has
    // reached the server, while the fetch is waiting for the second half.
    SetPendingEventsHook([&] {
        if (!abandoned && server.Requests().size() == 1) {
            abandoned = true;
            AbandonRunningFetches();
        }
    });
    const auto started = std::chrono::steady_clock::now();
    const Text page = HttpFetch(server.Url("/halfway"));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
    EXPECT_TRUE(abandoned);
    EXPECT_EQ(page, "");
    // Abandoning ends only the fetches already running; a fetch started afterwards completes.
    EXPECT_EQ(HttpFetch(server.Url("/whole")), "abcdefgh");
}

TEST_F(HttpFetchTest, TimeSpentInEventHandlersIsNotAStall) {
    // Handlers that run longer than the time-out while the answer is on its way (the second half
    // comes a second after the first): the network wait alone never reaches the time-out.
    SetHttpTimeout(200ms);
    LoopbackServer server([](const HttpRequest&) {
        HttpResponse response = Answer("abcdefgh");
        response.pieceBytes = 4;
        response.pieceDelay = 1000ms;
        return response;
    });
    // Once the request is in, every run of the hook sleeps 400 ms, twice the 200 ms time-out. The
    // fetch still succeeds, so the time spent in the hook does not count as time with nothing
    // arriving.
    SetPendingEventsHook([&server] {
        if (!server.Requests().empty())
            std::this_thread::sleep_for(400ms);
    });
    EXPECT_EQ(HttpFetch(server.Url("/slow")), "abcdefgh");
}

// A listener that never accepts: the kernel completes the connection and buffers what is sent
// until its buffers are full, and then the sender stalls.
class DeafListener {
public:
    // The port is left at zero so the kernel picks a free one, which getsockname then reads back.
    // Any failing call throws, so the test never runs against a half-made listener.
    DeafListener() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(fd_, 4) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("listener");
        port_ = ntohs(address.sin_port);
    }
    ~DeafListener() { close(fd_); }
    [[nodiscard]] std::string Url() const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/post";
    }

private:
    int fd_ = -1;
    unsigned short port_ = 0;
};

TEST_F(HttpFetchTest, AStalledSendEndsAtTheTimeOut) {
    SetHttpTimeout(300ms);
    DeafListener listener;
    // 48 MiB cannot all be sent to a peer that never reads, so sending stalls partway through.
    const Text body(48u << 20, 'x'); // more than the loopback buffers hold
    int calls = 0;
    SetPendingEventsHook([&calls] { ++calls; });
    EXPECT_EQ(HttpFetch(listener.Url(), Text("POST"), std::nullopt, std::nullopt, body), "");
    EXPECT_GT(calls, 5); // the window lived on while the request could not go out
}

TEST_F(HttpFetchTest, ConvertsPagesThatDeclareAnotherCharset) {
    const std::string utf8 = "中文";
    const Text gb = Gb(utf8);
    const std::string big5 = "\xa4\xa4\xa4\xe5"; // 中文 in Big5
    const std::string utf16le("\x2d\x4e\x87\x65", 4);
    struct Case {
        std::string name;
        std::string contentType;
        std::string body;
        Text expected;
    };
    // A charset named in the header, or in a meta tag near the start, is converted into the code
    // page, and the header wins over the meta. A page already in gbk or gb2312 passes through as
    // it is. The bytes are left unchanged when nothing is declared, when the charset is unknown,
    // or when the meta sits 5000 bytes in.
    const Case cases[] = {
        {"header utf-8", "text/html; charset=UTF-8", utf8, gb},
        {"quoted header", "text/html; Charset=\"utf-8\"", utf8, gb},
        {"meta charset", "text/html", "<meta charset='utf-8'>" + utf8,
         "<meta charset='utf-8'>" + gb},
        {"meta http-equiv big5", "",
         "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=big5\">" + big5,
         "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=big5\">" + gb},
        {"utf-16 keeps its zero bytes until converted", "text/plain; charset=utf-16le", utf16le,
         gb},
        {"declared gbk", "text/html; charset=gbk", gb, gb},
        {"declared gb2312", "text/html; charset=GB2312", gb, gb},
        {"header wins over meta", "text/html; charset=gb18030", "<meta charset=utf-8>" + gb,
         "<meta charset=utf-8>" + gb},
        {"nothing declared", "text/html", utf8, utf8},
        {"unknown charset", "text/html; charset=x-no-such-set", utf8, utf8},
        {"meta too far into the page", "", std::string(5000, ' ') + "<meta charset=utf-8>" + utf8,
         std::string(5000, ' ') + "<meta charset=utf-8>" + utf8},
    };
    std::size_t next = 0;
    LoopbackServer server([&cases](const HttpRequest& request) {
        // The number in the target picks the case, so one server gives each case its own answer.
        const Case& c = cases[std::stoul(request.target.substr(1))];
        std::vector<std::pair<std::string, std::string>> headers;
        if (!c.contentType.empty())
            headers.emplace_back("Content-Type", c.contentType);
        return Answer(c.body, 200, headers);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HttpFetch(server.Url("/" + std::to_string(next++))), c.expected);
    }
}

TEST_F(HttpFetchTest, ResponseHeadersComeOnlyWhenAskedAndWhenTheyFit) {
    LoopbackServer server([](const HttpRequest& request) {
        if (request.target == "/long")
            return Answer("long", 200, {{"X-Filler", std::string(1100, 'f')}});
        return Answer("short", 200, {{"X-Test", "1"}});
    });
    Text headers;
    EXPECT_EQ(HttpFetch(server.Url("/short"), std::nullopt, std::nullopt, std::nullopt,
                        std::nullopt, &headers),
              "short");
    // The head comes with each line's CR LF but without the closing blank line.
    EXPECT_EQ(headers, "HTTP/1.1 200 OK\r\nX-Test: 1\r\nContent-Length: 5\r\n");
    headers = "stale";
    EXPECT_EQ(HttpFetch(server.Url("/long"), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                        &headers),
              "long");
    // The 1100-byte header does not fit, so the headers text is left empty rather than cut short.
    EXPECT_EQ(headers, "");
}

TEST_F(HttpFetchTest, PendingEventsRunBeforeEveryReadAndWhileWaiting) {
    LoopbackServer server([](const HttpRequest& request) {
        HttpResponse response = Answer(std::string(5000, 'p'));
        if (request.target == "/slow") {
            response.body = "0123456789";
            response.pieceBytes = 2;
            response.pieceDelay = 60ms;
        }
        return response;
    });
    int calls = 0;
    SetPendingEventsHook([&calls] { ++calls; });
    EXPECT_EQ(HttpFetch(server.Url("/fast")), std::string(5000, 'p'));
    // At most 512 bytes are read at a time, so 5000 bytes take ten reads (5000 / 512 rounds up to
    // 10), plus the read that finds the end.
    EXPECT_GE(calls, 10 + 1); // ten reads with bytes, one that finds the end

    // Five pieces 60 ms apart: the window gets its events many times while the answer trickles.
    calls = 0;
    EXPECT_EQ(HttpFetch(server.Url("/slow")), "0123456789");
    // Five 2-byte pieces come 60 ms apart, about 240 ms of waiting. More than sixteen calls show
    // that the hook also runs while the fetch waits, not only before each read.
    EXPECT_GT(calls, 5 + 1 + 10);
}

TEST_F(HttpFetchTest, AHandlerStartedWhileWaitingMayFetchToo) {
    LoopbackServer server([](const HttpRequest& request) {
        HttpResponse response = Answer("outer page");
        if (request.target == "/inner")
            response.body = "inner page";
        else {
            response.pieceBytes = 3;
            response.pieceDelay = 20ms;
        }
        return response;
    });
    Text inner;
    bool nested = false;
    // The guard makes the nested fetch run once and never inside itself. The outer fetch must
    // still finish with its whole page after the inner one ran in its middle.
    SetPendingEventsHook([&] {
        if (nested || !inner.empty())
            return;
        nested = true;
        inner = HttpFetch(server.Url("/inner"));
        nested = false;
    });
    EXPECT_EQ(HttpFetch(server.Url("/outer")), "outer page");
    EXPECT_EQ(inner, "inner page");
}

TEST_F(HttpFetchTest, BodiesAreCutAtTheCap) {
    // 4096 bytes over the cap, so that the cut is visible.
    LoopbackServer server(
        [](const HttpRequest&) { return Answer(std::string(kMaxBodyBytes + 4096, 'b')); });
    const Text page = HttpFetch(server.Url("/huge"));
    EXPECT_EQ(page.size(), kMaxBodyBytes);
    EXPECT_EQ(page.find_first_not_of('b'), std::string::npos);
}

TEST_F(HttpFetchTest, ProxyIsUsedOnlyWhenGiven) {
    LoopbackServer proxy(
        [](const HttpRequest& request) { return Answer("via proxy " + request.target); });
    LoopbackServer site([](const HttpRequest&) { return Answer("direct"); });
    const std::string proxyAddress = "127.0.0.1:" + std::to_string(proxy.Port());

    // Through a proxy, the request line carries the whole address and Host comes from it.
    // Proxy-Connection: Keep-Alive is added before the default lines.
    EXPECT_EQ(HttpFetch("http://book.example/a?b=1", std::nullopt, Text(proxyAddress)),
              "via proxy http://book.example/a?b=1");
    ASSERT_EQ(proxy.Requests().size(), 1u);
    EXPECT_EQ(proxy.Requests()[0].raw,
              Wire("GET http://book.example/a?b=1 HTTP/1.1", "book.example",
                   {"Proxy-Connection: Keep-Alive", kAccept, "Referer: http://book.example/a?b=1",
                    kLanguage}));

    // Proxy access with an empty proxy names no server: nothing is sent anywhere.
    EXPECT_EQ(HttpFetch(site.Url("/"), std::nullopt, Text("")), "");

    // Without a proxy the connection is direct, whatever the environment says.
    ASSERT_EQ(setenv("http_proxy", ("http://" + proxyAddress).c_str(), 1), 0);
    // The proxy variables are set to the test's proxy. If they were obeyed, the direct fetch would
    // reach the proxy and raise its request count.
    ASSERT_EQ(setenv("HTTP_PROXY", ("http://" + proxyAddress).c_str(), 1), 0);
    const Text direct = HttpFetch(site.Url("/"));
    // The variables are removed before the checks, so a failed check does not leave them set for
    // later tests.
    unsetenv("http_proxy");
    unsetenv("HTTP_PROXY");
    EXPECT_EQ(direct, "direct");
    EXPECT_EQ(proxy.Requests().size(), 1u);
    EXPECT_EQ(site.Requests().size(), 1u);
}

TEST_F(HttpFetchTest, CookiesAreKeptForTheProcess) {
    LoopbackServer server([](const HttpRequest& request) {
        if (request.target == "/cookie/set")
            return Answer("set", 200, {{"Set-Cookie", "session=42; Path=/cookie"}});
        return Answer("cookie=" + request.Header("Cookie"));
    });
    EXPECT_EQ(HttpFetch(server.Url("/cookie/set")), "set");
    EXPECT_EQ(HttpFetch(server.Url("/cookie/check")), "cookie=session=42");
    // /elsewhere lies outside Path=/cookie, so no cookie is sent and the handler sees an empty
    // value.
    EXPECT_EQ(HttpFetch(server.Url("/elsewhere")), "cookie=");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    // The Cookie line comes before the default lines.
    EXPECT_EQ(requests[1].raw, Wire("GET /cookie/check HTTP/1.1", HostOf(server),
                                    {"Cookie: session=42", kAccept,
                                     "Referer: " + server.Url("/cookie/check"), kLanguage}));
}

TEST_F(HttpFetchTest, HttpsIsSpokenOnItsPort) {
    SetHttpTimeout(300ms);
    LoopbackServer plain([](const HttpRequest&) { return Answer("plain"); });
    EXPECT_EQ(HttpFetch("https://127.0.0.1:" + std::to_string(plain.Port()) + "/secure"), "");
    // The server saw a TLS handshake record, not an HTTP request.
    std::vector<std::string> unfinished;
    // Polls for up to two seconds (200 tries, 10 ms apart) for bytes the server received but could
    // not read as a request.
    for (int i = 0; i < 200 && unfinished.empty(); ++i) {
        std::this_thread::sleep_for(10ms);
        unfinished = plain.UnfinishedRequests();
    }
    ASSERT_EQ(unfinished.size(), 1u);
    EXPECT_EQ(unfinished[0].substr(0, 2), std::string("\x16\x03"));
    EXPECT_TRUE(plain.Requests().empty());
}

// The write callback for libcurl. It appends size × count bytes to the string passed as user data,
// and returns that count to report every byte as handled.
size_t KeepBytes(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// The page as a client that trusts `certificate` receives it.
std::string FetchTrusting(const std::string& url, const std::string& certificate) {
    std::string page;
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    // An empty proxy makes libcurl ignore the proxy environment variables.
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    // This client trusts the given certificate file.
    curl_easy_setopt(easy, CURLOPT_CAINFO, certificate.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, KeepBytes);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &page);
    // The result is not checked; a failure simply shows as an empty page.
    curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    return page;
}

TEST_F(HttpFetchTest, HttpsChecksTheCertificate) {
    test::SelfSignedTlsServer server;
    // The server works for a client that trusts its certificate...
    EXPECT_NE(FetchTrusting(server.Url(), server.Certificate()).find("s_server"),
              std::string::npos);
    // ...and the fetcher, which trusts only the system's authorities, refuses it.
    EXPECT_EQ(HttpFetch(server.Url()), "");
}

// A failure before any answer still gives the empty text, and the fetch's record says which kind
// of failure it was, with libcurl's own words.
TEST_F(HttpFetchTest, AFailedFetchSaysWhy) {
    SetHttpTimeout(1000ms);
    const test::SelfSignedTlsServer tls;
    // The silent server never answers, so the 1000 ms time-out decides that case.
    const test::SilentServer silent;
    const struct {
        std::string url;
        std::string kind;
        std::string libcurl;
    } cases[] = {
        {tls.Url(), "certificate not accepted: ", "self-signed certificate"},
        {"http://127.0.0.1:" + std::to_string(test::RefusingPort()) + "/",
         "connection refused: ", "Couldn't connect to server"},
        {"http://nonexistent.invalid/", "name not resolved: ", "nonexistent.invalid"},
        {silent.Base() + "/", "timed out: ", "nothing moved for 1000 ms"},
    };
    HttpFetchRecord last;
    SetHttpFetchObserver([&last](const HttpFetchRecord& record) { last = record; });
    // Status 0 in every case: no answer arrived.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(HttpFetch(c.url), "");
        EXPECT_EQ(last.status, 0);
        EXPECT_EQ(last.error.substr(0, c.kind.size()), c.kind) << last.error;
        EXPECT_NE(last.error.find(c.libcurl), std::string::npos) << last.error;
    }
    SetHttpFetchObserver({});
}

std::size_t OpenDescriptors() {
    // Each entry in /proc/self/fd is one open descriptor. The iterator's own descriptor is counted
    // in both counts, so it cancels out.
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

TEST_F(HttpFetchTest, FailuresLeaveNoDescriptorOpen) {
    SetHttpTimeout(200ms);
    unsigned short port;
    {
        LoopbackServer gone([](const HttpRequest&) { return Answer("x"); });
        port = gone.Port();
    }
    const std::string refused = "http://127.0.0.1:" + std::to_string(port) + "/";
    (void)HttpFetch(refused); // the first call sets up libcurl's lasting state
    const std::size_t before = OpenDescriptors();
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(HttpFetch(refused), "");
        EXPECT_EQ(HttpFetch("https://127.0.0.1:" + std::to_string(port) + "/"), "");
        // Port 99999 is out of range, so this fetch fails before any connection is made.
        EXPECT_EQ(HttpFetch("http://site:99999/"), "");
        // An empty proxy names no server, so nothing is opened.
        EXPECT_EQ(HttpFetch(refused, std::nullopt, Text("")), "");
    }
    // Forty failures of four kinds must leave the count exactly where it began.
    EXPECT_EQ(OpenDescriptors(), before);
}

} // namespace
} // namespace veltrane
