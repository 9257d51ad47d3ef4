#include "regex/regex_object.h"

#include "text/codepage.h"
#include "web/pending_events.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace veltrane {
namespace {

// Every pass of the reader creates its object this way.
RegexObject Make(const Text& pattern) {
    RegexObject re;
    EXPECT_TRUE(re.Create(pattern, true, false, true));
    return re;
}

TEST(RegexObject, ReadsEveryMatchAndGroupOfAChapterList) {
    const Text page = Gb("<ul>\r\n<li><a href=\"/b/1.html\">第一章 风起</a></li>\r\n"
                         "<li><A HREF=\"/b/2.html\">第二章 云涌</A></li>\r\n</ul>");
    RegexObject re = Make(Gb("<a href=\"([^\"]*)\">([^<]*)</a>"));
    ASSERT_EQ(re.Execute(page), 2);
    EXPECT_EQ(re.MatchCount(), 2);
    EXPECT_EQ(re.SubMatchCount(), 2);
    EXPECT_EQ(re.SubMatchText(1, 1), "/b/1.html");
    EXPECT_EQ(re.SubMatchText(1, 2), Gb("第一章 风起"));
    EXPECT_EQ(re.SubMatchText(2, 1), "/b/2.html");
    EXPECT_EQ(re.SubMatchText(2, 2), Gb("第二章 云涌"));
    EXPECT_EQ(re.MatchText(2), Gb("<A HREF=\"/b/2.html\">第二章 云涌</A>"));
}

TEST(RegexObject, OutOfRangeReadsGiveEmptyTextAndZero) {
    RegexObject re = Make("(a)(x)?b");
    ASSERT_EQ(re.Execute("ab ab"), 2);
    EXPECT_EQ(re.SubMatchCount(), 2);
    EXPECT_EQ(re.MatchText(1), "ab");
    // The optional group took no part: empty text, not a failure.
    EXPECT_EQ(re.SubMatchText(1, 2), "");
    EXPECT_EQ(re.SubMatchText(2, 1), "a");
    for (const auto& [i, j] : std::vector<std::pair<int, int>>{
             {0, 1}, {1, 0}, {1, 3}, {3, 1}, {-1, 1}, {1, -1}, {INT_MAX, 1}, {1, INT_MAX}}) {
        EXPECT_EQ(re.SubMatchText(i, j), "") << i << "," << j;
    }
    for (const int i : {0, -1, 3, INT_MAX})
        EXPECT_EQ(re.MatchText(i), "") << i;
}

TEST(RegexObject, NoMatchGivesNoGroups) {
    RegexObject re = Make("(a)(b)");
    EXPECT_EQ(re.Execute("xyz"), 0);
    EXPECT_EQ(re.SubMatchCount(), 0);
    EXPECT_EQ(re.MatchText(1), "");
    EXPECT_EQ(re.SubMatchText(1, 1), "");
}

TEST(RegexObject, WithoutAnEngineEverythingIsEmpty) {
    RegexObject re;
    EXPECT_FALSE(re.Compiles());
    EXPECT_EQ(re.Execute("abc"), 0);
    EXPECT_EQ(re.MatchCount(), 0);
    EXPECT_EQ(re.SubMatchCount(), 0);
    EXPECT_EQ(re.MatchText(1), "");
    EXPECT_EQ(re.SubMatchText(1, 1), "");
    EXPECT_EQ(re.GetPattern(), "");
    EXPECT_EQ(re.Replace("abc", "x"), "");
}

TEST(RegexObject, AnInvalidPatternFindsNothingAndStaysUsable) {
    for (const Text pattern : {"(", "a)", "[a", "a{2,1}", "*a", "(?<n>a)(?<n>b)", "a\\"}) {
        RegexObject re;
        ASSERT_TRUE(re.Create(pattern, true, false, true)) << pattern;
        EXPECT_EQ(re.GetPattern(), pattern);
        EXPECT_FALSE(re.Compiles()) << pattern;
        EXPECT_EQ(re.Execute("a(b)c a{2,1} *a"), 0) << pattern;
        EXPECT_EQ(re.SubMatchCount(), 0);
        EXPECT_EQ(re.MatchText(1), "");
        EXPECT_EQ(re.Replace("abc", "x"), "");
        // The same object takes a valid pattern afterwards.
        ASSERT_TRUE(re.Create("b", true, false, true));
        EXPECT_TRUE(re.Compiles());
        EXPECT_EQ(re.Execute("abc"), 1);
    }
}

TEST(RegexObject, IgnoreCaseOption) {
    RegexObject re = Make("HREF=(\\w+)");
    ASSERT_EQ(re.Execute("<a href=X1>"), 1);
    EXPECT_EQ(re.SubMatchText(1, 1), "X1");
    ASSERT_TRUE(re.Create("HREF", false, false, true));
    EXPECT_EQ(re.Execute("<a href=X1>"), 0);
}

TEST(RegexObject, AnchorsHoldAtThePageEndsWithoutMultiline) {
    RegexObject re = Make("^b");
    EXPECT_EQ(re.Execute("a\nb"), 0);
    EXPECT_EQ(re.Execute("b\nb"), 1);
    re = Make("a$");
    EXPECT_EQ(re.Execute("a\nb"), 0);
    EXPECT_EQ(re.Execute("ba\n"), 0); // `$` is the very end, not before a final line break
    EXPECT_EQ(re.Execute("ba"), 1);
    ASSERT_TRUE(re.Create("^b$", true, true, true));
    EXPECT_EQ(re.Execute("a\nb\r\nb\rc"), 2);
}

TEST(RegexObject, OptionsNotGivenAreTrue) {
    RegexObject re;
    ASSERT_TRUE(re.Create("^B"));
    EXPECT_EQ(re.Execute("a\nb\nb"), 2); // multiline, ignore case and global all on
}

TEST(RegexObject, GlobalOffFindsTheFirstMatchOnly) {
    RegexObject re;
    ASSERT_TRUE(re.Create("\\d+", true, false, false));
    ASSERT_EQ(re.Execute("a12b345"), 1);
    EXPECT_EQ(re.MatchText(1), "12");
    EXPECT_EQ(re.Replace("a12b345", "#"), "a#b345");
}

TEST(RegexObject, MatchesCharactersNotBytes) {
    RegexObject re = Make("^.$");
    ASSERT_EQ(re.Execute(Gb("中")), 1);
    EXPECT_EQ(re.MatchText(1), Gb("中"));
    // A four-byte GB18030 character is one character too.
    EXPECT_EQ(re.Execute(Gb("\xF0\x9F\x98\x80")), 1);

    re = Make("(.)(.)");
    ASSERT_EQ(re.Execute(Gb("中文")), 1);
    EXPECT_EQ(re.SubMatchText(1, 1), Gb("中"));
    EXPECT_EQ(re.SubMatchText(1, 2), Gb("文"));

    re = Make(Gb("第(\\d+)章"));
    ASSERT_EQ(re.Execute(Gb("第12章 第3章")), 2);
    EXPECT_EQ(re.SubMatchText(2, 1), "3");

    // D0 CE is the middle of "中文": no match across a character boundary.
    re = Make("\xD0\xCE");
    EXPECT_EQ(re.Execute(Gb("中文")), 0);
    // A class of Chinese characters.
    re = Make(Gb("[一-龥]+"));
    ASSERT_EQ(re.Execute(Gb("abc中文def")), 1);
    EXPECT_EQ(re.MatchText(1), Gb("中文"));
}

TEST(RegexObject, EmptyMatchesStepOneCharacterAsJavaScriptDoes) {
    RegexObject re = Make("x*");
    EXPECT_EQ(re.Execute(Gb("中a")), 3); // before 中, before a, at the end
    re = Make("a*?");
    EXPECT_EQ(re.Execute("aa"), 3);
    EXPECT_EQ(re.Replace(Gb("中a"), "-"), Gb("-中-a-"));
    re = Make("a*");
    EXPECT_EQ(re.Execute("baac"), 4); // "", "aa", "", ""
    EXPECT_EQ(re.MatchText(2), "aa");
}

TEST(RegexObject, JavaScriptSyntax) {
    struct Case {
        Text pattern;
        Text subject;
        Text firstMatch; // empty: no match expected
    };
    const std::vector<Case> cases = {
        {"\\u4E2D", Gb("a中"), Gb("中")},
        {"\\x41", "zA", "A"},
        {"\\u12", "u12", "u12"},          // not four hex digits: a plain u
        {"\\xZ", "xZ", "xZ"},             // not two hex digits: a plain x
        {"[^]", "\n", "\n"},              // any character, line breaks included
        {"a[]", "a", ""},                 // the empty class matches nothing
        {"(a)?\\1b", "b", "b"},           // a back-reference to an unset group matches empty
        {"\\e\\A\\z\\Q", "eAzQ", "eAzQ"}, // letters JavaScript does not know stand for themselves
        {"\\v", "a\x0B", "\x0B"},         // \v is the vertical tab only
        {"\\v", "a\n", ""},
        {"a.b", "a\rb", ""}, // `.` stops at CR and LF
        {"a.b", "a\nb", ""},
        {"a.b", "a\tb", "a\tb"},
        {"x{,3}", "x{,3}", "x{,3}"}, // not a quantifier
        {"\\s+",
         Gb("a\xE3\x80\x80"
            "b"),
         ""}, // \s is ASCII white space only
        {"\\w+", Gb("中ab_1"), "ab_1"},
        {"\\bab\\b", "cab ab", "ab"},
        {"[\\d-]+", "x1-2", "1-2"},
        {"(?:a|b)+", "cabba", "abba"},
        {"a(?=b)", "acab", "a"},
        {"a(?!b)", "abac", "a"},
        {"\\/\\.", "a/.", "/."},
    };
    for (const auto& c : cases) {
        RegexObject re = Make(c.pattern);
        const int count = re.Execute(c.subject);
        if (c.firstMatch.empty()) {
            EXPECT_EQ(count, 0) << c.pattern;
        } else {
            EXPECT_GE(count, 1) << c.pattern;
            EXPECT_EQ(re.MatchText(1), c.firstMatch) << c.pattern;
        }
    }
}

TEST(RegexObject, CatastrophicBacktrackingEndsWithNoMatch) {
    const Text subject = std::string(30, 'a') + "!";
    for (const Text pattern : {"(a+)+$", "^(\\w+\\s?)*$", "(a|aa)+$", "(a*)*b"}) {
        RegexObject re = Make(pattern);
        EXPECT_EQ(re.Execute(subject), 0) << pattern;
    }
    // A replacement whose run reaches the limit fails: the empty text.
    EXPECT_EQ(Make("(a+)+$").Replace(subject, "x"), "");
    // A run that fails part way fails as a whole.
    RegexObject re = Make("b|(a+)+$");
    EXPECT_EQ(re.Execute("b" + subject), 0);
    // The object stays usable.
    EXPECT_EQ(re.Execute("bb"), 2);
}

TEST(RegexObject, ReplaceUsesJavaScriptReplacementSyntax) {
    struct Case {
        Text pattern;
        Text replacement;
        Text subject;
        Text expected;
    };
    const std::vector<Case> cases = {
        {"(\\w+)@(\\w+)", "$2 at $1", "me@host, you@there", "host at me, there at you"},
        {"b", "[$&]", "abcb", "a[b]c[b]"},
        {"b", "$$", "ab", "a$"},
        {"b", "$`|$'", "abc", "aa|cc"},
        {"(b)", "$0$2$", "ab", "a$0$2$"}, // no such groups: literal
        {"(b)", "$10", "ab", "ab0"},      // $1 then a plain 0
        {"x", "y", "abc", "abc"},
        {Gb("章"), Gb("节"), Gb("第一章第二章"), Gb("第一节第二节")},
        {"<br\\s*/?>", "\n", "a<br>b<BR />c", "a\nb\nc"},
    };
    for (const auto& c : cases) {
        RegexObject re = Make(c.pattern);
        EXPECT_EQ(re.Replace(c.subject, c.replacement), c.expected) << c.pattern;
    }
}

TEST(RegexObject, RemainderIsWhatReplacingWithNothingLeaves) {
    struct Case {
        Text pattern;
        Text subject;
        std::string left; // UTF-8
    };
    const std::vector<Case> cases = {
        {"<ad>.*?</ad>", "a<ad>1</ad>b<AD>2</ad>c", "abc"},
        {"a", "aaab", "b"},        // adjacent matches
        {"(?<=a)b", "abab", "aa"}, // each lookbehind reads the text as it was
        {"b(?=b)", "bbb", "b"},    // and each lookahead
        {"x*", "abc", "abc"},      // empty matches remove nothing
        {"^\\s+|\\s+$", "  a b  ", "a b"},
        {".", "abc", ""},
        {"z", "abc", "abc"},
        {Gb("广告"), Gb("正文广告正文"), "正文正文"},
        {"\\d", Gb("章") + "\x81<1", "章\xef\xbf\xbd<"}, // a lone lead byte reads as U+FFFD
    };
    for (const auto& c : cases) {
        RegexObject re = Make(c.pattern);
        const std::optional<std::string> left = re.Remainder(c.subject);
        ASSERT_TRUE(left.has_value()) << c.pattern;
        EXPECT_EQ(*left, c.left) << c.pattern;
        EXPECT_EQ(Utf8ToGb18030(*left), re.Replace(c.subject, "")) << c.pattern;
    }
    RegexObject first;
    ASSERT_TRUE(first.Create("a", true, false, false));
    EXPECT_EQ(first.Remainder("aXa"), "Xa");
}

TEST(RegexObject, RemainderIsNothingWhenThePatternOrTheRunFails) {
    EXPECT_FALSE(RegexObject().Remainder("abc").has_value());
    EXPECT_FALSE(Make("(").Remainder("abc").has_value());
    EXPECT_FALSE(Make("(a+)+$").Remainder(std::string(30, 'a') + "!").has_value());
}

TEST(RegexObject, CopiesShareMatchesAndKeepThemWhenTheOriginalMovesOn) {
    RegexObject original = Make("(\\d)");
    ASSERT_EQ(original.Execute("a1b2"), 2);
    RegexObject copy = original;
    EXPECT_EQ(copy.MatchCount(), 2);
    EXPECT_EQ(copy.GetPattern(), "(\\d)");
    EXPECT_EQ(copy.SubMatchText(2, 1), "2");

    EXPECT_EQ(original.Execute("9"), 1);
    EXPECT_EQ(copy.MatchCount(), 2);
    EXPECT_EQ(copy.SubMatchText(2, 1), "2");

    ASSERT_TRUE(original.Create("x", true, false, true));
    EXPECT_EQ(original.MatchCount(), 0);
    EXPECT_EQ(original.MatchText(1), "");
    EXPECT_EQ(copy.GetPattern(), "(\\d)");
    EXPECT_EQ(copy.Execute("7"), 1);

    RegexObject assigned;
    assigned = copy;
    EXPECT_EQ(assigned.MatchText(1), "7");
}

TEST(RegexObject, ASecondExecuteReplacesTheMatches) {
    RegexObject re = Make("(a)|(b)");
    ASSERT_EQ(re.Execute("ab"), 2);
    EXPECT_EQ(re.SubMatchText(2, 2), "b");
    EXPECT_EQ(re.Execute("zzz"), 0);
    EXPECT_EQ(re.SubMatchText(2, 2), "");
    EXPECT_EQ(re.MatchCount(), 0);
}

// A catalogue whose every match makes the engine read the rest of the page again: each entry is
// cheap alone, the run as a whole takes minutes on a big page.
constexpr char kHostilePattern[] = "<dd><a href=\"([^\"]+)\">([^<]+)</a></dd>(?=[\\s\\S]*ZZZ)";

Text HostileCatalogue(int entries) {
    Text page = "<dl>\n";
    for (int i = 0; i < entries; ++i)
        page += "<dd><a href=\"/b/" + std::to_string(i) + ".html\">" + Gb("第") +
                std::to_string(i) + Gb("章") + "</a></dd>\n";
    return page + "</dl>ZZZ";
}

// Shortens the run budget for one test and restores the one before.
class ScopedRunBudget {
public:
    explicit ScopedRunBudget(std::chrono::milliseconds budget) : old_(SetRegexRunBudget(budget)) {}
    ~ScopedRunBudget() { (void)SetRegexRunBudget(old_); }
    ScopedRunBudget(const ScopedRunBudget&) = delete;
    ScopedRunBudget& operator=(const ScopedRunBudget&) = delete;

private:
    std::chrono::milliseconds old_;
};

// Installs a pending-events hook for one test.
class ScopedEventsHook {
public:
    explicit ScopedEventsHook(std::function<void()> hook) { SetPendingEventsHook(std::move(hook)); }
    ~ScopedEventsHook() { SetPendingEventsHook({}); }
    ScopedEventsHook(const ScopedEventsHook&) = delete;
    ScopedEventsHook& operator=(const ScopedEventsHook&) = delete;
};

TEST(RegexObject, ARunOverItsBudgetEndsWithNoMatchAsAFailedRunDoes) {
    const Text page = HostileCatalogue(40'000);
    RegexObject re = Make(kHostilePattern);
    {
        const ScopedRunBudget budget(std::chrono::milliseconds(200));
        EXPECT_EQ(re.Execute(page), 0);
        EXPECT_TRUE(re.RanOutOfTime());
        EXPECT_EQ(re.SubMatchCount(), 0);
        EXPECT_EQ(re.MatchText(1), "");
        EXPECT_EQ(re.Replace(page, "x"), "");
    }
    // The same object runs a quick pass afterwards, and says it finished.
    EXPECT_EQ(re.Execute(HostileCatalogue(3)), 3);
    EXPECT_FALSE(re.RanOutOfTime());
    EXPECT_EQ(re.SubMatchText(3, 1), "/b/2.html");
    // A run that fails on a match limit has not run out of time.
    re = Make("(a+)+$");
    EXPECT_EQ(re.Execute(std::string(30, 'a') + "!"), 0);
    EXPECT_FALSE(re.RanOutOfTime());
}

TEST(RegexObject, ALongRunDispatchesPendingEventsAndSurvivesWhatTheyDo) {
    const ScopedRunBudget budget(std::chrono::milliseconds(300));
    const Text page = HostileCatalogue(40'000);
    RegexObject re = Make(kHostilePattern);
    int dispatched = 0;
    int nestedMatches = -1;
    // A handler run from the events may start another pass, and even give the running object a
    // new pattern; the run goes on with the pattern it started with.
    const ScopedEventsHook hook([&] {
        if (++dispatched > 1)
            return;
        RegexObject nested = Make("(\\d+)");
        nestedMatches = nested.Execute("1 2 3");
        ASSERT_TRUE(re.Create("b", true, false, true));
    });
    EXPECT_EQ(re.Execute(page), 0);
    EXPECT_TRUE(re.RanOutOfTime());
    // Dispatched every few tens of milliseconds of the 300 spent matching.
    EXPECT_GE(dispatched, 3);
    EXPECT_EQ(nestedMatches, 3);
    EXPECT_EQ(re.GetPattern(), "b");
}

// A cleaning line whose every candidate reads the rest of the page again: one search that finds
// nothing is quadratic in the page, minutes on a megabyte.
constexpr char kQuadraticCleaningLine[] = "a(?=[\\s\\S]*(?:x|y))";

// About a megabyte of chapter text (GB18030) with an "a" every few characters and no x or y.
Text MegabyteBody() {
    const Text piece = Gb("中文a");
    Text body;
    body.reserve(1024 * 1024 + piece.size());
    while (body.size() < 1024 * 1024)
        body += piece;
    return body;
}

TEST(RegexObject, OneSearchThatFindsNothingEndsWithinTheBudget) {
    const std::chrono::milliseconds budget(1000);
    const ScopedRunBudget scoped(budget);
    const Text body = MegabyteBody();
    struct Case {
        const char* name;
        std::function<bool(RegexObject&)> stopped; // runs, and tells whether it was stopped
    };
    const Case cases[] = {
        {"Execute",
         [&](RegexObject& re) {
             return re.Execute(body) == 0 && re.LastRunEnd() == RegexRunEnd::OutOfTime;
         }},
        {"Replace", [&](RegexObject& re) { return re.Replace(body, "").empty(); }},
        {"Remainder", [&](RegexObject& re) { return !re.Remainder(body).has_value(); }},
    };
    // The interpreter (no JIT) is bounded the same way.
    for (const Text prefix : {"", "(*NO_JIT)"}) {
        for (const Case& c : cases) {
            int dispatched = 0;
            const ScopedEventsHook hook([&] { ++dispatched; });
            RegexObject re = Make(prefix + kQuadraticCleaningLine);
            const auto start = std::chrono::steady_clock::now();
            EXPECT_TRUE(c.stopped(re)) << c.name << " " << prefix;
            const auto took = std::chrono::steady_clock::now() - start;
            // Generous: this only tells a bounded run from one that takes minutes.
            EXPECT_LT(took, budget + std::chrono::seconds(3)) << c.name << " " << prefix;
            // Events were served during the single search, every few tens of milliseconds.
            EXPECT_GE(dispatched, 10) << c.name << " " << prefix;
        }
    }
}

TEST(RegexObject, ARunStoppedByALimitSaysSo) {
    RegexObject re = Make("(a+)+$");
    EXPECT_EQ(re.Execute(std::string(30, 'a') + "!"), 0);
    EXPECT_EQ(re.LastRunEnd(), RegexRunEnd::OverLimit);
    EXPECT_EQ(re.Execute("aaa"), 1);
    EXPECT_EQ(re.LastRunEnd(), RegexRunEnd::Finished);
    EXPECT_EQ(re.Execute("!"), 0);
    EXPECT_EQ(re.LastRunEnd(), RegexRunEnd::Finished);
}

// A pattern that starts with a class of every character, failing over a big page, gives up at
// once rather than trying again at every later character; it matches as it did.
TEST(RegexObject, APatternStartingWithAnyCharacterFailsFast) {
    const ScopedRunBudget budget(std::chrono::milliseconds(1000));
    const Text body = MegabyteBody();
    for (const Text pattern : {"[\\s\\S]*?zzz", "([\\S\\s]*)zzz", "(?:[\\d\\D]*?)zzz"}) {
        RegexObject re = Make(pattern);
        EXPECT_EQ(re.Execute(body), 0) << pattern;
        EXPECT_EQ(re.LastRunEnd(), RegexRunEnd::Finished) << pattern;
    }
    struct Case {
        const char* pattern;
        const char* subject;
        int count;
        const char* first;
    };
    const Case cases[] = {
        {"[\\s\\S]*?b", "a\r\nb\nb", 2, "a\r\nb"},
        {"([\\w\\W]+)b", "a\nbxb", 1, "a\nbxb"},
        {"(?:[\\W\\w])c", "\nc", 1, "\nc"},
        {"[\\s\\S]", "", 0, ""},
        {"[\\s\\S]x|y", "ay", 1, "y"},
        {"[a[\\s\\S]]", "[]", 1, "[]"},
    };
    for (const Case& c : cases) {
        RegexObject re = Make(c.pattern);
        EXPECT_EQ(re.Execute(c.subject), c.count) << c.pattern;
        EXPECT_EQ(re.MatchText(1), c.first) << c.pattern;
    }
}

} // namespace
} // namespace veltrane
