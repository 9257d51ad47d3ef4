// Both fetchers against a site that misbehaves on purpose, byte for byte: every answer ends in a
// failed fetch (no page, with the transport error recorded) or in the exact text, within the
// time-outs, whatever the server does, and HttpFetch and MultiFetcher end each case alike.
#include "support/hostile_server.h"
#include "support/peak_memory.h"
#include "support/run_until.h"
#include "text/codepage.h"
#include "web/http_fetch.h"
#include "web/multi_fetch.h"
#include "web/pending_events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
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

// A redirection chain longer than any fetcher follows: /chain/N sends on to /chain/N+1 and says
// "hop N" (/chain/ is hop 0), so the page tells how many hops were taken.
HostileScript Chain(const std::string& request) {
    const std::string number =
        HostileServer::TargetOf(request).substr(std::string("/chain/").size());
    const int hop = number.empty() ? 0 : std::stoi(number);
    const std::string body = "hop " + std::to_string(hop);
    return Send(Head("HTTP/1.1 302 Found\r\n",
                     "Location: /chain/" + std::to_string(hop + 1) +
                         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n") +
                body);
}

// The page a redirection with a CR in its Location leads to: "landed" only when the CR did not
// end a line of the request that followed.
HostileScript Landing(const std::string& request) {
    return Send(
        WithLength(request.find("\r\nX-Injected") == std::string::npos ? "landed" : "injected"));
}

// `count` header lines of about a KiB each.
std::string FillerLines(int count) {
    std::string lines;
    for (int i = 0; i < count; ++i)
        lines += "X-Filler-" + std::to_string(i) + ": " + std::string(1000, 'f') + "\r\n";
    return lines;
}

const std::string kUtf8Page = "\xe4\xb8\xad\xe6\x96\x87"; // "中文" in UTF-8

struct HostileCase {
    std::string path;
    HostileScript script;
    Text expected; // the empty text: a failed fetch
    std::chrono::milliseconds timeout = kPatientTimeout;
    std::chrono::milliseconds deadline = kPatientDeadline;
    long status = 200; // of the last answer, when the fetch did not fail
    // Plays the requests whose target begins with `path`, given the whole request, in place of
    // `script`.
    std::function<HostileScript(const std::string& request)> play = nullptr;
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
        {"/unknown-encoding", Send(WithLength("abc", "Content-Encoding: x-unknown\r\n")), ""},
        {"/huge",
         Repeated(Head(kOk, "Content-Length: " + std::to_string(kHugeBody) + "\r\n"), 'h',
                  kHugeBody),
         std::string(kMaxBodyBytes, 'h')},
        {"/loop",
         Send(Head("HTTP/1.1 302 Found\r\n", "Location: /loop\r\nContent-Length: 5\r\n") + "round"),
         "round", kPatientTimeout, kPatientDeadline, 302},
        {"/chain/", {}, "hop 20", kPatientTimeout, kPatientDeadline, 302, Chain},
        {"/to-file", Redirect("file:///etc/passwd"), "refused hop", kPatientTimeout,
         kPatientDeadline, 302},
        {"/to-ftp", Redirect("ftp://127.0.0.1/pub/1.html"), "refused hop", kPatientTimeout,
         kPatientDeadline, 302},
        {"/to-control-host", Redirect("http://a%0D%0Ab/"), "refused hop", kPatientTimeout,
         kPatientDeadline, 302},
        {"/cr-in-location", Redirect("/landing\rX-Injected: yes"), "landed"},
        {"/landing", {}, "landed", kPatientTimeout, kPatientDeadline, 200, Landing},
        {"/nothing", Send(""), ""},
        {"/silent", {{}, HostileEnd::Hold}, "", 300ms},
        {"/megabyte-header-line",
         Send(Head(kOk, "X-Long: " + std::string(1u << 20, 'l') + "\r\nContent-Length: 2\r\n") +
              "ok"),
         ""},
        {"/header-block-over-the-limit",
         Send(Head(kOk, FillerLines(70) + "Content-Length: 2\r\n") + "ok"), ""},
        {"/header-block-within-the-limit",
         Send(Head(kOk, FillerLines(60) + "Content-Length: 2\r\n") + "ok"), "ok"},
        // A trailer is not a header: the charset it names does not apply to the body before it.
        {"/trailer-names-a-charset",
         Send(Head(kOk, "Transfer-Encoding: chunked\r\n") + "6\r\n" + kUtf8Page +
              "\r\n0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"),
         kUtf8Page},
        {"/interim-answer-first",
         Send("HTTP/1.1 100 Continue\r\n\r\n" +
              WithLength(kUtf8Page, "Content-Type: text/html; charset=utf-8\r\n")),
         Gb("中文")},
        {"/http-1.0-until-close",
         Send(Head("HTTP/1.0 200 OK\r\n", "Content-Type: text/html\r\n") + "closed at the end"),
         "closed at the end"},
        {"/catalogue", Send(WithLength(Catalogue(100000))), Catalogue(100000)},
        {"/lone-lead-byte", Send(WithLength(kChapterPage)), kChapterPage},
    };
}

// Serves every case at once: a request goes to the case whose path begins its target, the
// longest such path winning.
class HostileSite {
public:
    explicit HostileSite(const std::vector<HostileCase>& cases)
        : server_([&cases](const std::string& request) {
              const std::string target = HostileServer::TargetOf(request);
              const HostileCase* chosen = nullptr;
              for (const HostileCase& c : cases)
                  if (target.starts_with(c.path) &&
                      (!chosen || c.path.size() > chosen->path.size()))
                      chosen = &c;
              if (!chosen)
                  return Send(Head("HTTP/1.1 404 Not Found\r\n", "Content-Length: 0\r\n"));
              return chosen->play ? chosen->play(request) : chosen->script;
          }) {}

    [[nodiscard]] std::string Url(const std::string& path) const { return server_.Url(path); }

private:
    HostileServer server_;
};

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

std::string Elapsed(std::chrono::steady_clock::time_point started) {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - started)
                              .count()) +
           " ms";
}

TEST_F(HostileSiteTest, HttpFetchEndsEveryCaseInAFailedFetchOrTheExactText) {
    const std::vector<HostileCase> cases = Cases();
    const HostileSite site(cases);
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.path);
        SetHttpTimeout(c.timeout);
        SetHttpDeadline(c.deadline);
        const auto started = std::chrono::steady_clock::now();
        const Text page = HttpFetch(site.Url(c.path));
        EXPECT_TRUE(SameText(page, c.expected)) << "after " << Elapsed(started);
        // A failed fetch says why; a page, even a redirection's, has no error.
        EXPECT_EQ(last.error.empty(), !c.expected.empty()) << last.error;
        if (!c.expected.empty()) {
            EXPECT_EQ(last.status, c.status);
        }
    }
}

// The same table through the fetcher of book downloads: the same page where HttpFetch gives one,
// none where HttpFetch fails, and ok only for a 2xx answer that arrived whole.
TEST_F(HostileSiteTest, MultiFetcherEndsEveryCaseAsHttpFetchDoes) {
    const std::vector<HostileCase> cases = Cases();
    const HostileSite site(cases);
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.path);
        SetHttpDeadline(c.deadline);
        MultiFetcher fetcher(1, c.timeout);
        std::optional<FetchOutcome> outcome;
        const auto started = std::chrono::steady_clock::now();
        fetcher.Get(site.Url(c.path), [&outcome](const FetchOutcome& o) { outcome = o; });
        test::RunUntil([&outcome] { return outcome.has_value(); });
        ASSERT_TRUE(outcome.has_value()) << "no outcome after " << Elapsed(started);
        EXPECT_TRUE(SameText(outcome->page, c.expected)) << "after " << Elapsed(started);
        const bool failed = c.expected.empty();
        EXPECT_EQ(outcome->ok, !failed && c.status >= 200 && c.status < 300) << outcome->error;
        EXPECT_EQ(outcome->error.empty(), outcome->ok);
        if (!failed) {
            EXPECT_EQ(outcome->status, c.status);
        }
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
