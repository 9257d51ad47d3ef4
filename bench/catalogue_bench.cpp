// The chapter pass over a large chapter-list page, as the reader runs it when it opens a book:
// the GB18030 page converted, Create, Execute, and both groups of every match read back as Text.
// The reference does the same work with the libraries directly, in this process: iconv of the
// page to UTF-8, then a pcre2_jit_match loop copying both groups of every match.

#include "bench_support.h"
#include "regex/regex_object.h"
#include "text/text.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdio>
#include <string>
#include <vector>

namespace veltrane::bench {
namespace {

constexpr int kChapters = 20'000;
constexpr int kRepetitions = 21;

struct PassResult {
    int matches = 0;
    std::size_t groupBytes = 0; // read back, so that no copy can be skipped
};

PassResult OurPass(const std::string& bytes) {
    const Text page = TextFromBytes(bytes);
    RegexObject re;
    if (!re.Create(kCataloguePattern, true, false, true))
        return {};
    PassResult result;
    result.matches = re.Execute(page);
    for (int i = 1; i <= result.matches; ++i)
        result.groupBytes += re.SubMatchText(i, 1).size() + re.SubMatchText(i, 2).size();
    return result;
}

PassResult ReferencePass(const std::string& bytes) {
    const std::string utf8 = IconvGb18030ToUtf8(bytes);
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kCataloguePattern), PCRE2_ZERO_TERMINATED,
                      PCRE2_UTF | PCRE2_CASELESS, &error, &errorOffset, nullptr);
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
    PassResult result;
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(utf8.data());
    PCRE2_SIZE start = 0;
    while (pcre2_jit_match(code, subject, utf8.size(), start, 0, data, nullptr) > 0) {
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
        const std::string address(utf8, ov[2], ov[3] - ov[2]);
        const std::string title(utf8, ov[4], ov[5] - ov[4]);
        result.groupBytes += address.size() + title.size();
        ++result.matches;
        start = ov[1];
    }
    pcre2_match_data_free(data);
    pcre2_code_free(code);
    return result;
}

template <typename Pass> double TimePass(Pass pass, const std::string& page, PassResult& result) {
    const auto start = Clock::now();
    result = pass(page);
    return SecondsSince(start);
}

} // namespace
} // namespace veltrane::bench

int main() {
    using namespace veltrane::bench;
    const std::string page = CataloguePage(kChapters);
    std::printf("page: %d chapters, %zu bytes of GB18030\n", kChapters, page.size());
    PassResult ours, reference;
    (void)TimePass(OurPass, page, ours); // warm-up: converter tables, JIT, allocator
    (void)TimePass(ReferencePass, page, reference);
    std::vector<double> oursTimes, referenceTimes;
    for (int i = 0; i < kRepetitions; ++i) { // alternated, so that load on the machine hits both
        oursTimes.push_back(TimePass(OurPass, page, ours));
        referenceTimes.push_back(TimePass(ReferencePass, page, reference));
    }
    std::printf("matches: %d by ours, %d by the reference; group bytes read back: %zu of GB18030 "
                "by ours, %zu of UTF-8 by the reference\n",
                ours.matches, reference.matches, ours.groupBytes, reference.groupBytes);
    if (ours.matches != kChapters || reference.matches != kChapters) {
        std::fprintf(stderr, "expected %d matches\n", kChapters);
        return 1;
    }
    PrintTimings("chapter pass", oursTimes, referenceTimes);
    return 0;
}
