#include "regex_object.h"

#include "text/codepage.h"
#include "web/pending_events.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veltrane {

namespace {

// Bounds on what one run may cost. A run that reaches a limit ends as if there were no further
// match: catastrophic backtracking gives a short answer, never a hang.
constexpr uint32_t kMatchLimit = 10'000'000;
constexpr uint32_t kDepthLimit = 10'000'000;
constexpr uint32_t kHeapLimitKiB = 256 * 1024;
constexpr PCRE2_SIZE kJitStackStart = 32 * 1024;
constexpr PCRE2_SIZE kJitStackMax = 8 * 1024 * 1024;
// Offsets kept for one run (two per group and match, 8 bytes each): far more than any page
// needs. A run that would keep more fails like a run that reaches the match limit.
constexpr size_t kMaxOffsets = 16 * 1024 * 1024;
// A replacement result larger than this is a failure (replacements like "$&$&$&" multiply).
constexpr size_t kMaxReplaceBytes = kMaxReplacedTextBytes;
// Matching time after which pending events are dispatched.
constexpr std::chrono::milliseconds kEventsInterval{20};
// Steps of the engine (items of the pattern tried) between two looks at the clock. A step costs a
// few nanoseconds, or at most one pass over the page (a repeat or a back-reference).
constexpr unsigned kStepsPerClockCheck = 32;

std::chrono::milliseconds& Budget() {
    static std::chrono::milliseconds budget = kRegexRunBudget;
    return budget;
}

struct CodeDeleter {
    void operator()(pcre2_code* c) const { pcre2_code_free(c); }
};
struct CompileContextDeleter {
    void operator()(pcre2_compile_context* c) const { pcre2_compile_context_free(c); }
};
struct MatchContextDeleter {
    void operator()(pcre2_match_context* c) const { pcre2_match_context_free(c); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* d) const { pcre2_match_data_free(d); }
};
struct JitStackDeleter {
    void operator()(pcre2_jit_stack* s) const { pcre2_jit_stack_free(s); }
};

template <class T, class D> using Owned = std::unique_ptr<T, D>;

// JavaScript knows only these letters as escapes; every other escaped letter stands for itself
// (`\e` is "e", `\A` is "A"). PCRE2 gives many of them a meaning of its own, so the backslash
// is dropped before compiling. `\v` is the vertical tab in JavaScript, a class in PCRE2.
bool IsJsEscapeLetter(char c) {
    return std::string_view("dDwWsSbBtnfrcxuk").find(c) != std::string_view::npos;
}

// Where a pattern's first item starts: past the groups `(` and `(?:` that open it.
size_t FirstItem(std::string_view pattern) {
    size_t at = 0;
    while (true) {
        if (pattern.substr(at, 3) == "(?:")
            at += 3;
        else if (pattern.substr(at, 1) == "(" && pattern.substr(at, 2) != "(?")
            at += 1;
        else
            return at;
    }
}

// The length of a class of every character, such as `[\s\S]`, at `at`, or 0.
size_t AnyCharClassLength(std::string_view pattern, size_t at) {
    static constexpr std::string_view kAnyChar[] = {"[\\s\\S]", "[\\S\\s]", "[\\d\\D]",
                                                    "[\\D\\d]", "[\\w\\W]", "[\\W\\w]"};
    for (std::string_view any : kAnyChar) {
        if (pattern.substr(at, any.size()) == any)
            return any.size();
    }
    return 0;
}

// Gives nothing for a pattern that ends in a lone backslash, an error in JavaScript that PCRE2
// would take as a literal backslash.
std::optional<std::string> ToPcre2Syntax(std::string_view pattern) {
    std::string out;
    out.reserve(pattern.size());
    // A pattern that starts with a class of every character (`[\s\S]*?end`) starts with `[^]`
    // instead, which matches the same. PCRE2 then knows that a search failing at one place fails
    // at every later one; for `[\s\S]` only its JIT without callouts sees that, and under the
    // callouts that bound a run the search would be tried again at every character.
    const size_t first = FirstItem(pattern);
    size_t i = 0;
    if (const size_t any = AnyCharClassLength(pattern, first); any > 0) {
        out.append(pattern.substr(0, first)).append("[^]");
        i = first + any;
    }
    for (; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        if (i + 1 == pattern.size())
            return std::nullopt;
        const char next = pattern[++i];
        const bool letter = (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z');
        if (next == 'v') {
            out += "\\x0b";
        } else if (letter && !IsJsEscapeLetter(next)) {
            out += next;
        } else {
            out += c;
            out += next;
        }
    }
    return out;
}

size_t NextCharStart(std::string_view s, size_t i) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
        ++i;
    return i;
}

} // namespace

// The compiled pattern with the options it was made with. `code` is empty when the pattern
// does not compile: the engine exists (its pattern can be read) but finds nothing.
struct RegexEngine {
    Text pattern;
    bool global = true;
    Owned<pcre2_code, CodeDeleter> code;
    bool jit = false;
    uint32_t groups = 0;
};

// The matches of one run: offsets into the one UTF-8 subject, converted to Text when read.
// Each match holds (groups + 1) start/end pairs; PCRE2_UNSET marks a group that took no part.
struct RegexMatches {
    std::string subject;
    uint32_t groups = 0;
    std::vector<PCRE2_SIZE> offsets;

    size_t Count() const { return offsets.size() / (2 * (groups + 1)); }
    Text Piece(size_t match, size_t group) const {
        const size_t at = (match * (groups + 1) + group) * 2;
        const PCRE2_SIZE start = offsets[at];
        const PCRE2_SIZE end = offsets[at + 1];
        if (start == PCRE2_UNSET || end < start || end > subject.size())
            return {};
        return Utf8ToGb18030(std::string_view(subject).substr(start, end - start));
    }
};

namespace {

std::shared_ptr<RegexEngine> MakeEngine(const Text& pattern, bool ignoreCase, bool multiline,
                                        bool global) {
    auto engine = std::make_shared<RegexEngine>();
    engine->pattern = pattern;
    engine->global = global;
    Owned<pcre2_compile_context, CompileContextDeleter> context(
        pcre2_compile_context_create(nullptr));
    if (!context)
        return nullptr;
    // CR, LF and CRLF end a line, so `.` stops at a CR as in JavaScript (pages often use CRLF).
    pcre2_set_newline(context.get(), PCRE2_NEWLINE_ANYCRLF);
    pcre2_set_compile_extra_options(context.get(), PCRE2_EXTRA_BAD_ESCAPE_IS_LITERAL);

    // Automatic callouts before every item of the pattern let a run look at its clock inside a
    // search (see RunGuard).
    uint32_t options = PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS |
                       PCRE2_MATCH_UNSET_BACKREF | PCRE2_DOLLAR_ENDONLY | PCRE2_NEVER_BACKSLASH_C |
                       PCRE2_AUTO_CALLOUT;
    if (ignoreCase)
        options |= PCRE2_CASELESS;
    if (multiline)
        options |= PCRE2_MULTILINE;

    const std::optional<std::string> utf8 = ToPcre2Syntax(Gb18030ToUtf8(pattern));
    if (!utf8)
        return engine;
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    engine->code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(utf8->data()), utf8->size(),
                                     options, &error, &errorOffset, context.get()));
    if (engine->code) {
        engine->jit = pcre2_jit_compile(engine->code.get(), PCRE2_JIT_COMPLETE) == 0;
        pcre2_pattern_info(engine->code.get(), PCRE2_INFO_CAPTURECOUNT, &engine->groups);
    }
    return engine;
}

enum class ScanEnd { Done, Failed, OutOfTime };

// The time a run spends matching, looked at between two searches and, through the engine's
// callouts, every few steps inside one: a single search that finds nothing may take as long as
// the whole run (a lookahead over the rest of the page at every candidate is quadratic). Pending
// window events are dispatched on the way; the time their handlers take does not count against
// the budget.
class RunGuard {
public:
    using Clock = std::chrono::steady_clock;

    // Before each item of the pattern the engine tries: 0 goes on, PCRE2_ERROR_CALLOUT ends the
    // search (the run is over its budget, or an event handler threw).
    [[nodiscard]] int Step() {
        if (++steps_ % kStepsPerClockCheck != 0)
            return 0;
        return WithinBudget() ? 0 : PCRE2_ERROR_CALLOUT;
    }

    // Dispatches pending events once enough matching time has passed, and tells whether the run
    // may go on.
    [[nodiscard]] bool WithinBudget() {
        if (handlerError_)
            return false;
        const Clock::time_point now = Clock::now();
        if (spent_ + (now - stretchStart_) > budget_)
            return false;
        if (now - stretchStart_ >= kEventsInterval) {
            spent_ += now - stretchStart_;
            // Called from inside the engine: nothing may unwind through it.
            try {
                ProcessPendingEvents();
            } catch (...) {
                handlerError_ = std::current_exception();
                return false;
            }
            stretchStart_ = Clock::now();
        }
        return true;
    }

    // What an event handler threw while the engine ran goes on from here.
    void RethrowHandlerError() const {
        if (handlerError_)
            std::rethrow_exception(handlerError_);
    }

private:
    const Clock::duration budget_ = Budget();
    Clock::duration spent_{};
    Clock::time_point stretchStart_ = Clock::now();
    unsigned steps_ = 0;
    std::exception_ptr handlerError_;
};

int OnCallout(pcre2_callout_block* /*block*/, void* guard) {
    return static_cast<RunGuard*>(guard)->Step();
}

// Runs the engine over `subject` from the start, calling onMatch(ovector) for each match in
// order, JavaScript style: after an empty match the next search starts one character later.
// onMatch returns false to stop. Ends Failed when the engine failed (a limit was reached) and
// OutOfTime when the run went over its budget.
template <class OnMatch>
ScanEnd Scan(const RegexEngine& engine, std::string_view subject, OnMatch onMatch) {
    Owned<pcre2_match_data, MatchDataDeleter> data(
        pcre2_match_data_create_from_pattern(engine.code.get(), nullptr));
    Owned<pcre2_match_context, MatchContextDeleter> context(pcre2_match_context_create(nullptr));
    if (!data || !context)
        return ScanEnd::Failed;
    RunGuard guard;
    pcre2_set_match_limit(context.get(), kMatchLimit);
    pcre2_set_depth_limit(context.get(), kDepthLimit);
    pcre2_set_heap_limit(context.get(), kHeapLimitKiB);
    pcre2_set_callout(context.get(), OnCallout, &guard);
    Owned<pcre2_jit_stack, JitStackDeleter> stack;
    if (engine.jit) {
        stack.reset(pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr));
        if (stack)
            pcre2_jit_stack_assign(context.get(), nullptr, stack.get());
    }

    const auto* bytes = reinterpret_cast<PCRE2_SPTR>(subject.data());
    size_t start = 0;
    while (start <= subject.size()) {
        // The subject comes from the code-page converter, which writes only well-formed UTF-8
        // (U+FFFD for what it cannot decode), so PCRE2 need not check it again on every call.
        const int rc = pcre2_match(engine.code.get(), bytes, subject.size(), start,
                                   PCRE2_NO_UTF_CHECK, data.get(), context.get());
        // The callout ends a search only when the run is over its budget or a handler threw.
        const bool withinBudget = rc != PCRE2_ERROR_CALLOUT && guard.WithinBudget();
        guard.RethrowHandlerError();
        if (!withinBudget)
            return ScanEnd::OutOfTime;
        if (rc == PCRE2_ERROR_NOMATCH)
            return ScanEnd::Done;
        if (rc < 0)
            return ScanEnd::Failed;
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
        if (ovector[1] < ovector[0] || ovector[0] < start)
            return ScanEnd::Failed;
        if (!onMatch(ovector))
            return ScanEnd::Done;
        start = ovector[1] > ovector[0] ? ovector[1] : NextCharStart(subject, ovector[1]);
    }
    return ScanEnd::Done;
}

// Appends a JavaScript-style replacement: $$, $&, $`, $', $n and $nn; anything else is literal.
void AppendReplacement(std::string& out, std::string_view replacement, std::string_view subject,
                       const PCRE2_SIZE* ovector, uint32_t groups) {
    auto appendGroup = [&](uint32_t g) {
        const PCRE2_SIZE s = ovector[2 * g];
        const PCRE2_SIZE e = ovector[2 * g + 1];
        if (s != PCRE2_UNSET && e >= s)
            out.append(subject.substr(s, e - s));
    };
    auto digit = [&](size_t i) -> int {
        return i < replacement.size() && replacement[i] >= '0' && replacement[i] <= '9'
                   ? replacement[i] - '0'
                   : -1;
    };
    for (size_t i = 0; i < replacement.size(); ++i) {
        const char c = replacement[i];
        if (c != '$' || i + 1 == replacement.size()) {
            out += c;
            continue;
        }
        const char next = replacement[i + 1];
        if (next == '$') {
            out += '$';
            ++i;
        } else if (next == '&') {
            appendGroup(0);
            ++i;
        } else if (next == '`') {
            out.append(subject.substr(0, ovector[0]));
            ++i;
        } else if (next == '\'') {
            out.append(subject.substr(ovector[1]));
            ++i;
        } else if (const int d1 = digit(i + 1); d1 >= 0) {
            const int d2 = digit(i + 2);
            const int two = d2 >= 0 ? d1 * 10 + d2 : -1;
            if (two >= 1 && static_cast<uint32_t>(two) <= groups) {
                appendGroup(two);
                i += 2;
            } else if (d1 >= 1 && static_cast<uint32_t>(d1) <= groups) {
                appendGroup(d1);
                i += 1;
            } else {
                out += c;
            }
        } else {
            out += c;
        }
    }
}

// Takes the spans (start and end offsets, in order and not overlapping) out of `text` in place.
void RemoveSpans(std::string& text, const std::vector<PCRE2_SIZE>& spans) {
    // Each piece kept moves down over what was removed before it (std::copy allows that overlap).
    const auto at = [&](size_t offset) {
        return text.begin() + static_cast<std::ptrdiff_t>(offset);
    };
    size_t kept = 0;
    size_t read = 0;
    for (size_t i = 0; i + 1 < spans.size(); i += 2) {
        std::copy(at(read), at(spans[i]), at(kept));
        kept += spans[i] - read;
        read = spans[i + 1];
    }
    std::copy(at(read), text.end(), at(kept));
    text.resize(kept + (text.size() - read));
}

} // namespace

std::chrono::milliseconds SetRegexRunBudget(std::chrono::milliseconds budget) {
    return std::exchange(Budget(), budget);
}

std::chrono::milliseconds RegexRunBudget() {
    return Budget();
}

bool RegexObject::Create(const Text& pattern, std::optional<bool> ignoreCase,
                         std::optional<bool> multiline, std::optional<bool> global) {
    matches_.reset();
    engine_.reset();
    lastRunEnd_ = RegexRunEnd::Finished;
    try {
        engine_ = MakeEngine(pattern, ignoreCase.value_or(true), multiline.value_or(true),
                             global.value_or(true));
    } catch (const std::bad_alloc&) {
        engine_.reset();
    }
    return engine_ != nullptr;
}

bool RegexObject::Compiles() const {
    return engine_ && engine_->code;
}

Text RegexObject::GetPattern() const {
    return engine_ ? engine_->pattern : Text();
}

Text RegexObject::Replace(const Text& text, const Text& replacement) const {
    return TryReplace(text, replacement).value_or(Text());
}

std::optional<Text> RegexObject::TryReplace(const Text& text, const Text& replacement) const {
    // Held for the run: an event handler dispatched during it may give this object a new engine.
    const std::shared_ptr<const RegexEngine> engine = engine_;
    if (!engine || !engine->code)
        return std::nullopt;
    try {
        const std::string subject = Gb18030ToUtf8(text);
        const std::string with = Gb18030ToUtf8(replacement);
        std::string out;
        size_t copied = 0;
        bool failed = false;
        const ScanEnd end = Scan(*engine, subject, [&](const PCRE2_SIZE* ovector) {
            out.append(subject, copied, ovector[0] - copied);
            AppendReplacement(out, with, subject, ovector, engine->groups);
            copied = ovector[1];
            failed = out.size() > kMaxReplaceBytes;
            return engine->global && !failed;
        });
        if (end != ScanEnd::Done || failed)
            return std::nullopt;
        out.append(subject, copied);
        return Utf8ToGb18030(out);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<std::string> RegexObject::Remainder(std::string_view text) const {
    // Held for the run: an event handler dispatched during it may give this object a new engine.
    const std::shared_ptr<const RegexEngine> engine = engine_;
    if (!engine || !engine->code)
        return std::nullopt;
    try {
        std::string subject = Gb18030ToUtf8(text);
        // The matches to take out, with adjacent ones joined and empty ones left out. The text is
        // changed only once the run has finished: lookbehinds read what lies before a match.
        std::vector<PCRE2_SIZE> spans;
        bool tooMany = false;
        const ScanEnd end = Scan(*engine, subject, [&](const PCRE2_SIZE* ovector) {
            if (ovector[1] == ovector[0])
                return engine->global;
            if (!spans.empty() && spans.back() == ovector[0]) {
                spans.back() = ovector[1];
            } else {
                tooMany = spans.size() + 2 > kMaxOffsets;
                if (!tooMany)
                    spans.insert(spans.end(), ovector, ovector + 2);
            }
            return engine->global && !tooMany;
        });
        if (end != ScanEnd::Done || tooMany)
            return std::nullopt;
        RemoveSpans(subject, spans);
        return subject;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

int RegexObject::Execute(std::string_view text) {
    // Held for the run: an event handler dispatched during it may give this object a new engine.
    const std::shared_ptr<const RegexEngine> engine = engine_;
    // The last run's matches go first: their subject may be as large as a page, and two of
    // those side by side would double what a run costs.
    matches_.reset();
    std::shared_ptr<RegexMatches> found;
    RegexRunEnd runEnd = RegexRunEnd::Finished;
    if (engine && engine->code) {
        try {
            found = std::make_shared<RegexMatches>();
            found->subject = Gb18030ToUtf8(text);
            found->groups = engine->groups;
            const size_t pairs = engine->groups + 1;
            bool tooMany = false;
            const ScanEnd end = Scan(*engine, found->subject, [&](const PCRE2_SIZE* ovector) {
                tooMany = found->offsets.size() + 2 * pairs > kMaxOffsets;
                if (!tooMany)
                    found->offsets.insert(found->offsets.end(), ovector, ovector + 2 * pairs);
                return engine->global && !tooMany;
            });
            // A run cut short by a limit has failed as a whole: no match rather than a part of
            // the page's matches that the caller could not tell from all of them.
            if (end == ScanEnd::OutOfTime)
                runEnd = RegexRunEnd::OutOfTime;
            else if (end == ScanEnd::Failed || tooMany)
                runEnd = RegexRunEnd::OverLimit;
            if (runEnd != RegexRunEnd::Finished)
                found.reset();
        } catch (const std::bad_alloc&) {
            found.reset();
            runEnd = RegexRunEnd::OverLimit;
        }
    }
    matches_ = found;
    lastRunEnd_ = runEnd;
    return MatchCount();
}

int RegexObject::MatchCount() const {
    return matches_ ? static_cast<int>(matches_->Count()) : 0;
}

Text RegexObject::MatchText(int i) const {
    if (!matches_ || i < 1 || static_cast<size_t>(i) > matches_->Count())
        return {};
    try {
        return matches_->Piece(static_cast<size_t>(i) - 1, 0);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

Text RegexObject::SubMatchText(int i, int j) const {
    if (!matches_ || i < 1 || static_cast<size_t>(i) > matches_->Count() || j < 1 ||
        static_cast<uint32_t>(j) > matches_->groups)
        return {};
    try {
        return matches_->Piece(static_cast<size_t>(i) - 1, static_cast<size_t>(j));
    } catch (const std::bad_alloc&) {
        return {};
    }
}

int RegexObject::SubMatchCount() const {
    if (MatchCount() == 0)
        return 0;
    return static_cast<int>(matches_->groups);
}

} // namespace veltrane
