#pragma once
// One regular expression and the matches of its last run, with 1-based access. Every failure
// (no engine, an invalid pattern, an index outside the matches or groups, a group that took no
// part in a match) gives the empty text or 0; nothing throws. Patterns use JavaScript-style
// syntax and run over UTF-8 converted from the GB18030 Text, so they match characters.
// Copies share the compiled pattern and the matches.
//
// A run keeps the window answering: pending events are dispatched every few tens of
// milliseconds of matching, inside a single search as well as between matches. A run whose
// matching takes longer than the run budget fails as a whole, like a run that reaches a match
// limit, and ends within the budget however the pattern is written.

#include "text/text.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace veltrane {

// The matching time one run (every search of one Execute or Replace) may take.
inline constexpr std::chrono::milliseconds kRegexRunBudget{5000};
// Sets the budget of every run started afterwards (tests shorten it) and returns the one before.
std::chrono::milliseconds SetRegexRunBudget(std::chrono::milliseconds budget);
[[nodiscard]] std::chrono::milliseconds RegexRunBudget();

// How the last run of a RegexObject ended: it finished (with or without matches), or it was
// stopped and found nothing because it went over its time budget or reached one of the engine's
// limits (match, depth or memory, or more matches than can be kept).
enum class RegexRunEnd { Finished, OutOfTime, OverLimit };

struct RegexEngine;
struct RegexMatches;

class RegexObject {
public:
    RegexObject() = default;
    RegexObject(const RegexObject&) = default;
    RegexObject& operator=(const RegexObject&) = default;
    virtual ~RegexObject() = default;

    // Options not given are taken as true.
    [[nodiscard]] bool Create(const Text& pattern, std::optional<bool> ignoreCase = std::nullopt,
                              std::optional<bool> multiline = std::nullopt,
                              std::optional<bool> global = std::nullopt);
    [[nodiscard]] Text GetPattern() const;
    // Whether the pattern given to Create compiled. Create itself succeeds for an invalid pattern
    // (its runs then find nothing); tools that validate patterns ask here.
    [[nodiscard]] bool Compiles() const;
    [[nodiscard]] Text Replace(const Text& text, const Text& replacement) const;
    // The same, telling a failed run (a pattern that does not compile, a run over its budget or a
    // limit) apart from a result that is empty: nothing then.
    [[nodiscard]] std::optional<Text> TryReplace(const Text& text, const Text& replacement) const;
    // What is left of `text` once every match is removed, as UTF-8; nothing when the pattern does
    // not compile or the run fails. Unlike Replace(text, ""), no third copy of a page-sized text
    // stands beside the text and its UTF-8: the matches are taken out of the UTF-8 in place.
    [[nodiscard]] std::optional<std::string> Remainder(std::string_view text) const;
    // Reads `text` (GB18030) as a whole; a view of part of a page saves copying that part.
    [[nodiscard]] int Execute(std::string_view text);
    [[nodiscard]] int MatchCount() const;
    [[nodiscard]] Text MatchText(int i) const;
    [[nodiscard]] Text SubMatchText(int i, int j) const;
    [[nodiscard]] int SubMatchCount() const;
    // How the last Execute ended: a stopped run reads as no match, and this tells the two apart.
    [[nodiscard]] RegexRunEnd LastRunEnd() const { return lastRunEnd_; }
    // Whether the last Execute found nothing because it ran over the run budget.
    [[nodiscard]] bool RanOutOfTime() const { return lastRunEnd_ == RegexRunEnd::OutOfTime; }

private:
    std::shared_ptr<RegexEngine> engine_;
    std::shared_ptr<RegexMatches> matches_;
    RegexRunEnd lastRunEnd_ = RegexRunEnd::Finished;
};

} // namespace veltrane
