/*
 * Checks ParseRetryAfter, which reads a Retry-After header value either as whole seconds or as an
 * HTTP date measured against a fixed now, and RetryAfterText, which turns the parsed result into
 * the wording of a failure report. Table rows give the expected kind, delay and capped flag.
 * Delays above 300 seconds come back as 300 with capped set. A date already past gives a zero
 * delay. Anything that is neither form is Garbage with no delay.
 */
#include "web/retry_after.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace veltrane {
namespace {

using namespace std::chrono_literals;
using Kind = RetryAfter::Kind;

// 1994-11-06 08:49:37 UTC, the instant of the examples in the HTTP standard.
const std::chrono::system_clock::time_point kNow =
    std::chrono::sys_days(std::chrono::year(1994) / 11 / 6) + 8h + 49min + 37s;

// One row: the raw header value, and the kind, whole-second delay and capped flag that parsing it
// at kNow must give.
struct RetryCase {
    std::string value;
    Kind kind;
    std::chrono::seconds delay;
    bool capped;
};

// Date rows are spaced from kNow, so the first date form is thirty seconds ahead and the one ten
// hours ahead is capped; the last row is four bytes with a NUL inside the digits and must be
// Garbage.
TEST(RetryAfter, SecondsAndDatesAreReadAndLongWaitsCapped) {
    const std::vector<RetryCase> cases = {
        {"", Kind::Absent, 0s, false},
        {"   ", Kind::Absent, 0s, false},
        {"120", Kind::Delay, 120s, false},
        {" 0 ", Kind::Delay, 0s, false},
        {"300", Kind::Delay, 300s, false},
        {"301", Kind::Delay, 300s, true},
        {"36000", Kind::Delay, 300s, true}, // ten hours
        {"99999999999999999999999", Kind::Delay, 300s, true},
        {"Sun, 06 Nov 1994 08:50:07 GMT", Kind::Delay, 30s, false},
        {"Sunday, 06-Nov-94 08:51:37 GMT", Kind::Delay, 120s, false},
        {"Sun Nov  6 08:49:47 1994", Kind::Delay, 10s, false},
        {"Sun, 06 Nov 1994 18:49:37 GMT", Kind::Delay, 300s, true},
        {"Sun, 06 Nov 1994 08:00:00 GMT", Kind::Delay, 0s, false}, // already past
        // Past what the clock's nanoseconds hold (2262): still centuries ahead, so capped.
        {"Fri, 31 Dec 9999 23:59:59 GMT", Kind::Delay, 300s, true},
        {"Sat, 12 Apr 2262 00:00:00 GMT", Kind::Delay, 300s, true},
        {"Fri, 31 Dec 2500 23:59:59 GMT", Kind::Delay, 300s, true},
        {"-5", Kind::Garbage, 0s, false},
        {"1.5", Kind::Garbage, 0s, false},
        {"soon", Kind::Garbage, 0s, false},
        {"Sun, 31 Feb 1994 08:49:37 GMT", Kind::Garbage, 0s, false},
        {"Sun, 06 Nov 1994 25:00:00 GMT", Kind::Garbage, 0s, false},
        {"Sun, 06 Foo 1994 08:49:37 GMT", Kind::Garbage, 0s, false},
        {"Sun, 06 Nov 1994 08:49:37 CET", Kind::Garbage, 0s, false},
        {std::string("12\0"
                     "3",
                     4),
         Kind::Garbage, 0s, false},
    };
    // Each field is checked on its own with the raw value streamed, so a failure names its input;
    // Absent and Garbage rows still require a zero delay and capped false.
    for (const RetryCase& c : cases) {
        const RetryAfter retry = ParseRetryAfter(c.value, kNow);
        EXPECT_EQ(retry.kind, c.kind) << c.value;
        EXPECT_EQ(retry.delay, c.delay) << c.value;
        EXPECT_EQ(retry.capped, c.capped) << c.value;
    }
}

// RetryAfterText takes the parsed result and the raw value: a plain delay is reported in seconds,
// a capped one quotes the raw value with the cap, and Garbage quotes the raw value as ignored.
TEST(RetryAfter, TheReportSaysWhatWasDone) {
    EXPECT_EQ(RetryAfterText(ParseRetryAfter("30", kNow), "30"), "Retry-After 30 s");
    EXPECT_EQ(RetryAfterText(ParseRetryAfter("36000", kNow), "36000"),
              "Retry-After \"36000\" capped at 300 s");
    EXPECT_EQ(RetryAfterText(ParseRetryAfter("soon", kNow), "soon"),
              "Retry-After ignored: \"soon\"");
}

} // namespace
} // namespace veltrane
