// The Retry-After parser: the header value (part 0) read at an instant made of part 1, anywhere
// from 1970 to past 2262. Whatever a site sends, the wait is between 0 and the cap, "capped" only
// at the cap, and a value of nothing but blanks is no header.
#include "web/retry_after.h"
#include "fuzz_input.h"

#include <chrono>
#include <string>

namespace veltrane {
namespace {

bool Blank(const std::string& text) {
    return text.find_first_not_of(" \t") == std::string::npos;
}

void Check(const std::string& value, std::chrono::system_clock::time_point now) {
    const RetryAfter retry = ParseRetryAfter(value, now);
    FUZZ_CHECK((retry.kind == RetryAfter::Kind::Absent) == Blank(value));
    FUZZ_CHECK(retry.delay >= std::chrono::seconds(0));
    FUZZ_CHECK(retry.delay <= kMaxRetryAfter);
    if (retry.kind != RetryAfter::Kind::Delay)
        FUZZ_CHECK(retry.delay == std::chrono::seconds(0) && !retry.capped);
    if (retry.capped)
        FUZZ_CHECK(retry.delay == kMaxRetryAfter);
    FUZZ_CHECK(!RetryAfterText(retry, value).empty());
}

} // namespace
} // namespace veltrane

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> parts = veltrane::fuzz::Parts(data, size, 2);
    // Seconds since 1970, up to about 2500: the clock's nanoseconds still hold it.
    const auto seconds =
        static_cast<unsigned>(veltrane::fuzz::Number(parts[1])) % 16'500'000'000ull;
    const std::chrono::system_clock::time_point now{std::chrono::seconds(seconds)};
    veltrane::Check(parts[0], now);
    return 0;
}
