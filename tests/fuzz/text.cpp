// The text primitives against a plain model of the text: character starts found by walking the
// bytes, searches checked against every candidate, cuts against std::string.
#include "text/text.h"
#include "fuzz_input.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace veltrane {
namespace {

// Accepts the second byte of a pair from 0x30..0x39, 0x40..0x7E or 0x80..0xFE; 0x7F, 0xFF and the
// bytes below 0x30 never continue a character.
bool CanContinue(unsigned char c) {
    return (c >= 0x30 && c <= 0x39) || (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFE);
}

// Where the characters of t start, 0-based: a lead byte takes the next byte along when that byte
// can continue a character.
std::set<size_t> CharacterStarts(const Text& t) {
    std::set<size_t> starts;
    for (size_t i = 0; i < t.size();) {
        starts.insert(i);
        const auto c = static_cast<unsigned char>(t[i]);
        // The model pairs at most two bytes, and a lead byte in the last position stands alone:
        // for "\x81\x40A" the starts are {0, 2}, for "A\x81" they are {0, 1}.
        i += (c >= 0x81 && c <= 0xFE && i + 1 < t.size() &&
              CanContinue(static_cast<unsigned char>(t[i + 1])))
                 ? 2
                 : 1;
    }
    return starts;
}

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char Fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The model's TextFind: the search walks characters from its start as if a character began
// there; the first start where `what` fits and matches (trail bytes compared exactly), or -1.
int ModelFind(const Text& t, const Text& what, int start, bool ignoreCase) {
    // A start below 1 counts as 1, so even the most negative number from the input searches from
    // the first byte; start 3 gives first 2.
    const size_t first = static_cast<size_t>(std::max(start, 1) - 1);
    if (first >= t.size())
        return -1;
    // An empty needle is found at 1 whatever the start, as long as the start lies inside the text.
    if (what.empty())
        return 1;
    const Text area = t.substr(first);
    const std::set<size_t> starts = CharacterStarts(area);
    // The set walks its starts in rising order, so the first fit is the leftmost; once `what`
    // overruns the area, every later start would too.
    for (const size_t at : starts) {
        if (at + what.size() > area.size())
            break;
        bool same = true;
        for (size_t k = 0; k < what.size() && same; ++k) {
            // Only bytes at a character start fold under ignoreCase; a trail byte that looks like
            // a letter must match exactly.
            const bool trail = !starts.contains(at + k);
            same = (ignoreCase && !trail) ? Fold(area[at + k]) == Fold(what[k])
                                          : area[at + k] == what[k];
        }
        if (same)
            return static_cast<int>(first + at + 1);
    }
    return -1;
}

void CheckSearches(const Text& t, const Text& what, const Text& replacement, int start) {
    for (const bool ignoreCase : {false, true})
        FUZZ_CHECK(TextFind(t, what, start, ignoreCase) == ModelFind(t, what, start, ignoreCase));

    const Text replaced = TextReplaceAll(t, what, replacement);
    if (TextFind(t, what) == -1 || what.empty())
        FUZZ_CHECK(replaced == t);
    if (replacement == what)
        FUZZ_CHECK(replaced == t);
    // A needle that is found and replaced with nothing must take out at least one byte.
    if (!what.empty() && TextFind(t, what) > 0 && replacement.empty())
        FUZZ_CHECK(replaced.size() < t.size());

    const Text between = TextBetween(t, what, replacement);
    FUZZ_CHECK(between.size() <= t.size());
    // Whatever the markers, the cut is a piece of t; an empty cut is always found.
    FUZZ_CHECK(t.find(between) != Text::npos);
}

void CheckCase(const Text& t) {
    const Text upper = TextUpper(t), lower = TextLower(t);
    FUZZ_CHECK(upper.size() == t.size() && lower.size() == t.size());
    FUZZ_CHECK(TextLower(upper) == lower && TextUpper(lower) == upper);
    const std::set<size_t> starts = CharacterStarts(t);
    for (size_t i = 0; i < t.size(); ++i) {
        // In "\x81A" the 'A' is a trail byte, so upper and lower keep it as it is.
        const bool folds = starts.contains(i) && IsLetter(t[i]);
        FUZZ_CHECK(folds ? Fold(upper[i]) == Fold(t[i]) : upper[i] == t[i]);
        FUZZ_CHECK(folds ? Fold(lower[i]) == lower[i] : lower[i] == t[i]);
    }
    // Lower searched in upper, ignoring case, hits at 1 because both have t's length and differ
    // only in folded letters.
    FUZZ_CHECK(TextFind(upper, lower, 1, true) == (t.empty() ? -1 : 1));
}

void CheckCuts(const Text& t, int n, int start) {
    const auto length = static_cast<long long>(t.size());
    // n is clamped to the text: n = -5 gives 0, and n = 100 on three bytes gives 3.
    const auto count = static_cast<size_t>(std::clamp<long long>(n, 0, length));
    FUZZ_CHECK(TextLeft(t, n) == t.substr(0, count));
    FUZZ_CHECK(TextRight(t, n) == t.substr(t.size() - count));
    const Text mid = TextMid(t, start, n);
    // A mid that runs past the end is expected to stop at the end, just as substr does.
    if (start >= 1 && start <= length && n > 0)
        FUZZ_CHECK(mid == t.substr(static_cast<size_t>(start - 1), static_cast<size_t>(n)));
    else
        FUZZ_CHECK(mid.empty());
    const Text deleted = TextDeleteSpan(t, start, n);
    FUZZ_CHECK(deleted.size() <= t.size());
    FUZZ_CHECK(TextDeleteSpan(t, 1, n) == t.substr(count));
    // The left cut and the deletion of the same span from 1 join back into t.
    FUZZ_CHECK(TextLeft(t, n) + TextDeleteSpan(t, 1, n) == t);
    FUZZ_CHECK(TextLength(t) == length);
    FUZZ_CHECK(TextFromBytes(t) == t && TextToBytes(t) == t);
}

void CheckNumbers(const Text& t, int n) {
    FUZZ_CHECK(TextToNumber(NumberToText(n)) == n);
    const double x = TextToNumber(t);
    // Zero and non-finite values are skipped, since the relative tolerance needs a finite,
    // non-zero x.
    if (std::isfinite(x) && x != 0) {
        const double back = TextToNumber(RealToText(x));
        FUZZ_CHECK(std::fabs(back - x) <= std::fabs(x) * 1e-12);
    }
}

} // namespace
} // namespace veltrane

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace veltrane;
    const auto parts = fuzz::Parts(data, size, 5);
    const Text &t = parts[0], &what = parts[1], &replacement = parts[2];
    // Both come signed from four bytes, so negative and very large values reach every cut.
    const int start = fuzz::Number(parts[3]), n = fuzz::Number(parts[4]);
    CheckSearches(t, what, replacement, start);
    CheckCase(t);
    CheckCuts(t, n, start);
    CheckNumbers(t, n);
    return 0;
}
