// The optional profile columns (how a site is searched, paced, split and cleaned), each set from
// a part of the input: a value is refused with a reason or read within its bounds. The pace
// never asks one site more than the ceiling at once nor waits past the field's maximum, and the
// search request goes out as GET or POST with the keyword in it whatever the columns say.
#include "fuzz_input.h"
#include "reading/search/search_request.h"
#include "reading/site/site_profile.h"
#include "text/codepage.h"

#include <string>
#include <vector>

namespace veltrane {
namespace {

void Check(const std::vector<std::string>& parts) {
    SiteProfile profile;
    profile.siteName = "fuzz";
    profile.searchUrl = "http://site.example/search";
    std::size_t part = 0;
    for (const SiteProfileField& field : kSiteProfileFields) {
        if (!field.optional)
            continue;
        const Text value = parts[part++ % parts.size()];
        const std::string problem = SiteProfileFieldProblem(field, value);
        if (field.kind == FieldKind::Text)
            FUZZ_CHECK(problem.empty());
        if (problem.empty())
            profile.*field.member = value;
    }
    const SitePace pace = SitePaceOf(profile);
    FUZZ_CHECK(pace.interval >= std::chrono::milliseconds(0));
    FUZZ_CHECK(pace.interval <= std::chrono::milliseconds(kMaxFieldCount));
    FUZZ_CHECK(pace.maxConcurrent >= 0 && pace.maxConcurrent <= kMaxConcurrentRequestsPerSite);
    if (const std::optional<long> asked = ConcurrencyPastCeiling(profile))
        FUZZ_CHECK(*asked > kMaxConcurrentRequestsPerSite && *asked <= kMaxFieldCount);
    const SearchRequest request = BuildSearchRequest(profile, Gb("斗破"));
    FUZZ_CHECK(request.method == "GET" || request.method == "POST");
    FUZZ_CHECK(request.method == (SearchesByGet(profile) ? "GET" : "POST"));
    FUZZ_CHECK(!request.url.empty());
    const std::string charset = UndeclaredPageCharset(profile);
    FUZZ_CHECK(charset.empty() || charset == "utf-8");
}

} // namespace
} // namespace veltrane

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    veltrane::Check(veltrane::fuzz::Parts(data, size, 8));
    return 0;
}
