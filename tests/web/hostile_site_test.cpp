// The fetcher against a site that misbehaves on purpose, byte for byte: every answer ends in a
// failed fetch (the empty text, with the transport error recorded) or in the exact text, within
// the time-outs, whatever the server does.
#include "loopback/hostile_server.h"
#include "support/peak_memory.h"
#include "text/codepage.h"
#include "web/http_fetch.h"
#include "web/pending_events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

namespace veltrane {
namespace {

using namespace std::chrono_literals;

const std::string kOk = "HTTP/1.1 200 OK\r\n";

std::string Head(const std::string& statusLine, const std::string& lines) {
    return statusLine + lines + "\r\n";
}

std::string WithLength(const std::string& body, const std::string& lines = "") {
    return Head(kOk, lines + "Content-Length: " + std::to_string(body.size()) + "\r\n") + body;
}

HostileScript Send(std::string bytes, HostileEnd end = HostileEnd::Close) {
    return {{{std::move(bytes)}}, end};
}

HostileScript Redirect(const std::string& location) {
    const std::string body = "refused hop";
    return Send(Head("HTTP/1.1 302 Found\r\n", "Location: " + location + "\r\nContent-Length: " +
                                                   std::to_string(body.size()) + "\r\n") +
                body);
}

// A catalogue page as the sites write them, one line per chapter.
std::string Catalogue(int chapters) {
    std::string page = "<dl>\n";
    for (int i = 1; i <= chapters; ++i)
        page += "<dd><a href=\"" + std::to_string(i) + ".html\">" + Gb("第") + std::to_string(i) +
                Gb("章") + "</a></dd>\n";
    return page + "</dl>\n";
}

// The same bytes over and over: a body of any size without holding it in memory.
HostileScript Repeated(const std::string& head, char byte, std::size_t total) {
    const std::string block(64 * 1024, byte);
    return {{{head}, {block, total / block.size()}}, HostileEnd::Close};
}

const std::size_t kHugeBody = 200u << 20;
const Text kChapterPage = "<div>" + Gb("正文") + "\x81</div>";
// "<html>正文</html>" in the code page, compressed by gzip and by zlib's deflate.
const std::string kGzipped(
    "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xb3\xc9\x28\xc9\xcd\xb1\xbb\xfa\xf7\xdc\x11\x1b\x7d"
    "\x30\x13\x00\x97\x26\x52\x78\x11\x00\x00\x00",
    34);
const std::string kDeflated(
    "\x78\x9c\xb3\xc9\x28\xc9\xcd\xb1\xbb\xfa\xf7\xdc\x11\x1b\x7d\x30\x13\x00\x49\x0d\x07\xf2", 22);
const Text kUncompressed = "<html>" + Gb("正文") + "</html>";

// Generous limits, so that a loaded machine (or a sanitizer build) never cuts a healthy
// transfer; the cases about them shorten the one they are about.
constexpr std::chrono::milliseconds kPatientTimeout = 20s;
constexpr std::chrono::milliseconds kPatientDeadline = 80s;

struct HostileCase {
    std::string path;
    HostileScript script;
    Text expected; // the empty text: a failed fetch
    std::chrono::milliseconds timeout = kPatientTimeout;
    std::chrono::milliseconds deadline = kPatientDeadline;
};

std::vector<HostileCase> Cases() {
    return {
        // One byte every 200 ms keeps the stall watch quiet for ever; the deadline ends it.
        {"/drip",
         {{{Head(kOk, "Content-Length: 100\r\n")}, {"x", 100, 200ms}}},
         "",
         kPatientTimeout,
         1500ms},
        {"/reset-midway",
         {{{Head(kOk, "Content-Length: 100000\r\n")}, {std::string(5112, 'r')}}, HostileEnd::Reset},
         ""},
        {"/short-body", Send(Head(kOk, "Content-Length: 100\r\n") + "0123456789"), ""},
        {"/bad-chunk-size",
         Send(Head(kOk, "Transfer-Encoding: chunked\r\n") +
              "5\r\nhello\r\nZZ\r\nworld\r\n0\r\n\r\n"),
         ""},
        {"/chunks-cut-off", Send(Head(kOk, "Transfer-Encoding: chunked\r\n") + "5\r\nhello\r\n"),
         ""},
        {"/gzip", Send(WithLength(kGzipped, "Content-Encoding: gzip\r\n")), kUncompressed},
        {"/deflate", Send(WithLength(kDeflated, "Content-Encoding: deflate\r\n")), kUncompressed},
        {"/huge",
         Repeated(Head(kOk, "Content-Length: " + std::to_string(kHugeBody) + "\r\n"), 'h',
                  kHugeBody),
         std::string(kMaxBodyBytes, 'h')},
        {"/loop",
         Send(Head("HTTP/1.1 302 Found\r\n", "Location: /loop\r\nContent-Length: 5\r\n") + "round"),
         "round"},
        {"/to-file", Redirect("file:///etc/passwd"), "refused hop"},
        {"/to-ftp", Redirect("ftp://127.0.0.1/pub/1.html"), "refused hop"},
        {"/nothing", Send(""), ""},
        {"/silent", {{}, HostileEnd::Hold}, "", 300ms},
        {"/megabyte-header-line",
         Send(Head(kOk, "X-Long: " + std::string(1u << 20, 'l') + "\r\nContent-Length: 2\r\n") +
              "ok"),
         ""},
        {"/http-1.0-until-close",
         Send(Head("HTTP/1.0 200 OK\r\n", "Content-Type: text/html\r\n") + "closed at the end"),
         "closed at the end"},
        {"/catalogue", Send(WithLength(Catalogue(100000))), Catalogue(100000)},
        {"/lone-lead-byte", Send(WithLength(kChapterPage)), kChapterPage},
    };
}

// Equality of two possibly huge texts, told briefly.
::testing::AssertionResult SameText(const Text& got, const Text& expected) {
    if (got == expected)
        return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at])
        ++at;
    return ::testing::AssertionFailure()
           << "got " << got.size() << " bytes, expected " << expected.size()
           << "; they differ from byte " << at << ": got \"" << got.substr(at, 40)
           << "\", expected \"" << expected.substr(at, 40) << "\"";
}

class HostileSiteTest : public ::testing::Test {
protected:
    // Short time-outs keep the silent and trickling servers quick; the failures they end in are
    // the same as with the program's own.
    void SetUp() override {
        SetPendingEventsHook(nullptr);
        SetHttpTimeout(kPatientTimeout);
        SetHttpDeadline(kPatientDeadline);
        SetHttpFetchObserver([this](const HttpFetchRecord& record) { last = record; });
    }
    void TearDown() override {
        SetHttpFetchObserver({});
        SetHttpTimeout(kDefaultHttpTimeout);
        SetHttpDeadline(kFetchDeadline);
    }

    HttpFetchRecord last;
};

TEST_F(HostileSiteTest, EveryAnswerIsAFailedFetchOrTheExactText) {
    const std::vector<HostileCase> cases = Cases();
    std::map<std::string, const HostileScript*> scripts;
    for (const HostileCase& c : cases)
        scripts[c.path] = &c.script;
    HostileServer server([&scripts](const std::string& request) {
        return *scripts.at(HostileServer::TargetOf(request));
    });
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.path);
        SetHttpTimeout(c.timeout);
        SetHttpDeadline(c.deadline);
        const auto started = std::chrono::steady_clock::now();
        const Text page = HttpFetch(server.Url(c.path));
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - started);
        EXPECT_TRUE(SameText(page, c.expected)) << "after " << ms.count() << " ms";
        // A failed fetch says why; a page, even a redirection's, has no error.
        EXPECT_EQ(last.error.empty(), !c.expected.empty()) << last.error;
    }
}

bool IsControl(char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
}

// The head's lines, each without its CR LF.
std::vector<std::string> HeadLines(const std::string& head) {
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = head.find("\r\n", start)) != std::string::npos;
         start = end + 2)
        lines.push_back(head.substr(start, end - start));
    return lines;
}

TEST_F(HostileSiteTest, NoByteOfTheAddressBreaksAHeaderLine) {
    struct Case {
        std::string link;    // as a catalogue's plain href pattern captures it
        std::string escaped; // how the request line and the referrer carry it
    };
    const Case cases[] = {
        {"/1.html\r\nX-Injected: yes\r\nHost: evil.example\r\n",
         "/1.html%0D%0AX-Injected:%20yes%0D%0AHost:%20evil.example%0D%0A"},
        {"/1.html\nCookie: stolen=1", "/1.html%0ACookie:%20stolen=1"},
        {"/1.html\rX-Injected: yes", "/1.html%0DX-Injected:%20yes"},
        {"/1\t\x7f\x01.html", "/1%09%7F%01.html"},
        {"/" + Gb("第1章") + ".html", "/%B5%DA1%D5%C2.html"},
    };
    HostileServer server([](const std::string&) { return Send(WithLength("ok")); });
    const std::string host = "127.0.0.1:" + std::to_string(server.Port());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.escaped);
        EXPECT_EQ(HttpFetch(server.Url(c.link)), "ok");
        const auto requests = server.Requests();
        ASSERT_FALSE(requests.empty());
        const std::vector<std::string> lines = HeadLines(requests.back());
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], "GET " + c.escaped + " HTTP/1.1");
        EXPECT_EQ(lines[1], "Host: " + host);
        std::vector<std::string> expected = {"Referer: " + server.Url(c.escaped)};
        std::vector<std::string> named;
        for (const std::string& line : lines) {
            EXPECT_TRUE(std::none_of(line.begin(), line.end(), IsControl)) << line;
            if (line.starts_with("Host:") || line.starts_with("Referer:") ||
                line.starts_with("X-Injected") || line.starts_with("Cookie"))
                named.push_back(line);
        }
        EXPECT_EQ(named, (std::vector<std::string>{"Host: " + host, expected[0]}));
    }
}

// Windows-1252 0xA9 is U+00A9, four bytes in the code page: the converted page would be four
// times the body, were it not cut at the cap as it is made.
TEST_F(HostileSiteTest, AnyAnswerPeaksUnderThreeTimesTheCap) {
    using test::MemoryFigure;
    if (test::UnderAddressSanitizer())
        GTEST_SKIP() << "the sanitizer's own bookkeeping swamps the figure";
    HostileServer server([](const std::string&) {
        return Repeated(Head(kOk, "Content-Type: text/html; charset=iso-8859-1\r\n"), '\xa9',
                        kHugeBody);
    });
    std::string expected;
    expected.reserve(kMaxBodyBytes);
    while (expected.size() < kMaxBodyBytes)
        expected += "\x81\x30\x84\x38";
    const std::size_t before = MemoryFigure("VmRSS");
    ASSERT_TRUE(test::ResetPeakMemory());
    const Text page = HttpFetch(server.Url("/latin-1"));
    const std::size_t peak = MemoryFigure("VmHWM");
    EXPECT_TRUE(SameText(page, expected));
    EXPECT_LT(peak - before, 3 * kMaxBodyBytes)
        << "peak " << (peak >> 20) << " MiB over " << (before >> 20) << " MiB before";
}

} // namespace
} // namespace veltrane
