/*
 * ParseRetryAfter trims the header value and reads it first as a count of seconds, then as one of
 * the three HTTP date forms. A date becomes a wait by subtracting the current time rounded down to
 * whole seconds. Both routes end in Delay, which holds the wait between 0 and kMaxRetryAfter and
 * records whether the site's wish was cut short. A value that neither route accepts becomes
 * Garbage, and an empty or all-blank value stays Absent. RetryAfterText turns the result back into
 * a line for a report and quotes at most 80 bytes of the raw value.
 */
#include "web/retry_after.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <optional>
#include <system_error>
#include <vector>

namespace veltrane {
namespace {

using std::chrono::seconds;
using std::chrono::system_clock;

// Only spaces and tabs are trimmed, so a line break left at the end stops the value from reading
// as bare digits.
std::string_view Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// delta-seconds: digits only. A number too large for any clock reads as "very long" (capped).
std::optional<std::int64_t> DeltaSeconds(std::string_view text) {
    // The digit check runs first so that "-5" is refused: from_chars alone would read it as a
    // negative number.
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Only digits reach this point, so the one possible range error is too many of them.
    // "99999999999999999999" becomes INT64_MAX, which Delay then cuts to kMaxRetryAfter with
    // capped set.
    if (error == std::errc::result_out_of_range)
        return INT64_MAX;
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Splits at spaces, commas, dashes and colons, which separate every field of the three date forms.
std::vector<std::string_view> DateFields(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    // The loop runs one step past the end, with i equal to the size, so that the last field is
    // pushed too.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ' ' || text[i] == ',' || text[i] == '-' ||
            text[i] == ':') {
            if (i > start)
                fields.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return fields;
}

// The four-byte limit keeps from_chars within int and still admits the longest field, a four-digit
// year. Leading zeros are accepted: "06" reads as 6.
std::optional<int> Number(std::string_view text, int low, int high) {
    if (text.empty() || text.size() > 4)
        return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

// The match is case-sensitive and returns 1 to 12, so "nov" is refused.
std::optional<int> Month(std::string_view text) {
    static constexpr std::array<std::string_view, 12> kMonths = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (std::size_t m = 0; m < kMonths.size(); ++m)
        if (text == kMonths[m])
            return static_cast<int>(m) + 1;
    return std::nullopt;
}

// The views point into the text given to DatePartsOf and are valid only while that text lives.
struct DateParts {
    std::string_view day, month, year, hour, minute, second;
};

// The three forms HTTP allows: "Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37
// GMT" and "Sun Nov  6 08:49:37 1994". The weekday is not checked.
std::optional<DateParts> DatePartsOf(std::string_view text) {
    const std::vector<std::string_view> f = DateFields(text);
    // Eight fields ending in GMT cover the first two forms. The dashes of "06-Nov-94" split into
    // the same day, month, year order as "06 Nov 1994".
    if (f.size() == 8 && f[7] == "GMT")
        return DateParts{f[1], f[2], f[3], f[4], f[5], f[6]};
    // The asctime form gives seven fields (Sun, Nov, 6, 08, 49, 37, 1994): the month comes second
    // and the year last.
    if (f.size() == 7 && Month(f[1]))
        return DateParts{f[2], f[1], f[6], f[3], f[4], f[5]};
    return std::nullopt;
}

// In whole seconds: a date as far as the year 9999 fits, where the system clock's nanoseconds
// would overflow past 2262 and turn a date centuries ahead into one long past.
std::optional<std::chrono::sys_seconds> HttpDate(std::string_view text) {
    const std::optional<DateParts> parts = DatePartsOf(text);
    if (!parts)
        return std::nullopt;
    // Second 60 is allowed for a leap second, and the sum below carries it over: 08:49:60 becomes
    // 08:50:00.
    const std::optional<int> day = Number(parts->day, 1, 31), month = Month(parts->month),
                             hour = Number(parts->hour, 0, 23),
                             minute = Number(parts->minute, 0, 59),
                             second = Number(parts->second, 0, 60);
    std::optional<int> year = Number(parts->year, 0, 9999);
    if (!day || !month || !year || !hour || !minute || !second)
        return std::nullopt;
    // The width of the text decides this, not its value. "94" becomes 1994 and "25" becomes 2025,
    // while "0094" stays the year 94.
    if (parts->year.size() == 2) // RFC 850: a two-digit year more than 50 years ahead is past
        *year += *year < 70 ? 2000 : 1900;
    const std::chrono::year_month_day date{std::chrono::year(*year),
                                           std::chrono::month(static_cast<unsigned>(*month)),
                                           std::chrono::day(static_cast<unsigned>(*day))};
    // This refuses days that the month lacks, such as 31 Feb or 29 Feb 2023, which the 1 to 31
    // range let through.
    if (!date.ok())
        return std::nullopt;
    return std::chrono::sys_days(date) + std::chrono::hours(*hour) + std::chrono::minutes(*minute) +
           seconds(*second);
}

// A negative request becomes 0. With the default cap of 300 s, a request of 36000 gives 300 s with
// capped set, and a request of 30 gives 30 s.
RetryAfter Delay(std::int64_t wanted) {
    RetryAfter retry;
    retry.kind = RetryAfter::Kind::Delay;
    // This is judged on the unclamped value, so a request of exactly 300 s is not marked capped.
    retry.capped = wanted > kMaxRetryAfter.count();
    retry.delay = seconds(std::clamp<std::int64_t>(wanted, 0, kMaxRetryAfter.count()));
    return retry;
}

} // namespace

// An all-digit value is always read as seconds and never as a date. An empty value returns the
// default result: Absent with a delay of 0.
RetryAfter ParseRetryAfter(std::string_view value, system_clock::time_point now) {
    const std::string_view text = Trimmed(value);
    if (text.empty())
        return {};
    if (const std::optional<std::int64_t> delta = DeltaSeconds(text))
        return Delay(*delta);
    if (const std::optional<std::chrono::sys_seconds> date = HttpDate(text)) {
        // The date is whole seconds: rounding `now` down rounds the wait up.
        const auto wanted = (*date - std::chrono::floor<seconds>(now)).count();
        // A date already past gives a negative count, which is held at 0 here.
        return Delay(std::max<std::int64_t>(wanted, 0));
    }
    RetryAfter garbage;
    garbage.kind = RetryAfter::Kind::Garbage;
    return garbage;
}

// `value` is the raw text that was parsed. Outputs look like "Retry-After 30 s" or "Retry-After
// \"36000\" capped at 300 s".
std::string RetryAfterText(const RetryAfter& retry, std::string_view value) {
    switch (retry.kind) {
    case RetryAfter::Kind::Absent:
        return "no Retry-After";
    case RetryAfter::Kind::Garbage:
        return "Retry-After ignored: \"" + std::string(value.substr(0, 80)) + "\"";
    case RetryAfter::Kind::Delay:
        if (retry.capped)
            return "Retry-After \"" + std::string(value.substr(0, 80)) + "\" capped at " +
                   std::to_string(retry.delay.count()) + " s";
        return "Retry-After " + std::to_string(retry.delay.count()) + " s";
    }
    // This line is reached only by a Kind outside the three the switch names.
    return {};
}

} // namespace veltrane
