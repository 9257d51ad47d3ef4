// The regex object over any pattern and subject: an invalid pattern finds nothing, and every
// match and group of a valid one is a piece of the subject, reachable by its 1-based index only.
#include "fuzz_input.h"
#include "regex/regex_object.h"
#include "text/codepage.h"

#include <optional>
#include <string>

namespace veltrane {
namespace {

// Whether the subject comes back unchanged from UTF-8, so that pieces of it can be found in it.
bool RoundTrips(const Text& t) {
    return Utf8ToGb18030(Gb18030ToUtf8(t)) == t;
}

void Check(const Text& pattern, const Text& subject, unsigned flags, const Text& replacement) {
    RegexObject regex;
    FUZZ_CHECK(regex.Create(pattern, (flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0));
    const int count = regex.Execute(subject);
    FUZZ_CHECK(count >= 0 && count == regex.MatchCount());
    if (!regex.Compiles())
        FUZZ_CHECK(count == 0);
    if ((flags & 4) == 0)
        FUZZ_CHECK(count <= 1);
    FUZZ_CHECK(regex.MatchText(0).empty() && regex.MatchText(count + 1).empty());
    const int groups = regex.SubMatchCount();
    FUZZ_CHECK(groups >= 0);
    const bool findable = RoundTrips(subject);
    for (int i = 1; i <= count; ++i) {
        // A byte that does not decode is matched as U+FFFD, which comes back as its four bytes:
        // only a subject that survives the round trip holds its matches byte for byte.
        const Text match = regex.MatchText(i);
        if (findable)
            FUZZ_CHECK(match.size() <= subject.size() && subject.find(match) != Text::npos);
        FUZZ_CHECK(regex.SubMatchText(i, 0).empty() && regex.SubMatchText(i, groups + 1).empty());
        for (int j = 1; j <= groups; ++j) {
            const Text group = regex.SubMatchText(i, j);
            if (findable)
                FUZZ_CHECK(subject.find(group) != Text::npos);
        }
    }
    (void)regex.Replace(subject, replacement);
    // Each match replaced by itself gives the subject back (or nothing, when a limit ended it).
    const Text same = regex.Replace(subject, "$&");
    if (regex.Compiles() && findable)
        FUZZ_CHECK(same.empty() || same == subject);
    // Taking the matches out in place leaves what replacing them with nothing leaves. A run that
    // fails gives nothing from both (a run near a limit may end on one side only, so no more).
    const std::optional<std::string> left = regex.Remainder(subject);
    const Text removed = regex.Replace(subject, "");
    if (left && !removed.empty())
        FUZZ_CHECK(Utf8ToGb18030(*left) == removed);
    if (!regex.Compiles())
        FUZZ_CHECK(!left);
}

} // namespace
} // namespace veltrane

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace veltrane;
    const auto parts = fuzz::Parts(data, size, 4);
    Check(parts[0], parts[1], static_cast<unsigned>(fuzz::Number(parts[2])), parts[3]);
    return 0;
}
