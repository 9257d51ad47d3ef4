#pragma once
// The rules of HTTP that every fetcher of the program keeps alike, whatever drives its transfers
// (HttpFetch one at a time, MultiFetcher many at once): which answers redirect and how far they
// are followed, what an answer's header block holds and how long it and the body may be, and how
// long a transfer may stand still or a fetch may last.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace veltrane {

// Bodies beyond this size are cut off: a hostile site cannot exhaust memory. What came up to the
// cap is the answer.
inline constexpr std::size_t kMaxBodyBytes = 64u * 1024u * 1024u;
// As many hops as a browser takes before it gives up on a redirection loop.
inline constexpr int kMaxRedirects = 20;
// An answer whose header block is longer fails: a site cannot make the client hold its headers
// without bound, and a cut block could lose the lines that say what the body is.
inline constexpr std::size_t kMaxHeaderBlockBytes = 64 * 1024;
// Connect, send and receive time-out: a transfer that has not moved for this long fails.
inline constexpr std::chrono::milliseconds kDefaultHttpTimeout{18000};
// Every fetch ends this long after its start, redirections included, whatever the server does:
// one that trickles a byte now and then never looks stalled.
inline constexpr std::chrono::milliseconds kFetchDeadline{90000};

// 301, 302, 303, 307 and 308.
[[nodiscard]] bool IsRedirect(long status);
// After 307 or 308 the request is repeated as it was; after the others a POST becomes a GET.
[[nodiscard]] bool RedirectKeepsMethod(long status);

// The time-out and the deadline in force: the defaults above, unless a test shortened them.
[[nodiscard]] std::chrono::milliseconds HttpTimeout();
[[nodiscard]] std::chrono::milliseconds HttpDeadline();
void SetHttpTimeout(std::chrono::milliseconds timeout);
void SetHttpDeadline(std::chrono::milliseconds deadline);

// An answer's header block, gathered from the lines libcurl hands over one by one: the status
// line and header lines of the last answer, each with its CR LF, without the blank line. An
// interim answer (1xx) is replaced by the one that follows it; trailer lines after a chunked
// body are not part of the block.
class AnswerHead {
public:
    // False once the block has grown past kMaxHeaderBlockBytes: the answer fails there.
    [[nodiscard]] bool Take(std::string_view line);
    [[nodiscard]] bool Complete() const { return complete_; }
    [[nodiscard]] bool TooLong() const { return tooLong_; }
    [[nodiscard]] const std::string& Block() const { return block_; }
    [[nodiscard]] std::string TakeBlock() { return std::move(block_); }

private:
    std::string block_;
    long status_ = 0;
    bool complete_ = false;
    bool tooLong_ = false;
};

// Why an answer with too long a header block failed.
[[nodiscard]] std::string HeaderBlockTooLongText();

} // namespace veltrane
