#pragma once
// The Retry-After header of a 429 or 503 answer: how long a site asks to be left alone. It gives
// either a number of seconds or a date. A site may ask for hours, or send garbage; the reader
// waits at most kMaxRetryAfter and says when it shortened or ignored the request.

#include <chrono>
#include <string>
#include <string_view>

namespace veltrane {

inline constexpr std::chrono::seconds kMaxRetryAfter{5 * 60};

struct RetryAfter {
    enum class Kind {
        Absent,  // no header value at all
        Garbage, // neither a number of seconds nor a date: ignored
        Delay,   // wait `delay`
    };
    Kind kind = Kind::Absent;
    std::chrono::seconds delay{0}; // 0 for a date already past
    bool capped = false;           // the site asked for more than kMaxRetryAfter
};

// `value` is the header's value as sent; `now` is the time a date is measured from.
[[nodiscard]] RetryAfter ParseRetryAfter(std::string_view value,
                                         std::chrono::system_clock::time_point now);

// For reports: "waited 30 s as asked", "asked for 36000 s, waited 300 s", "ignored: <value>".
[[nodiscard]] std::string RetryAfterText(const RetryAfter& retry, std::string_view value);

} // namespace veltrane
