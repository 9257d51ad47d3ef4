/*
 * Checks ChapterRules, which applies replacement rules to a chapter body for one book, along with
 * its limits and notices. Rules in scope run in list order. A rule that would leave nothing to see
 * is skipped and listed in blanking, a regular expression that runs too long is listed in stopped,
 * and a plain rule whose result would pass the size cap is listed in tooLarge. RulesNotice turns
 * those lists into one message, ShapeBook applies rules across an offline book, and
 * FirstUnusableRule finds the first rule that cannot be used.
 */
#include "reading/preferences/replacement_rules.h"

#include "reading/preferences/chapter_shaping.h"

#include "text/codepage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace veltrane {
namespace {

using namespace std::chrono_literals;

// Builds a rule for all books, converting the literals with Gb.
ReplacementRule Plain(const char* pattern, const char* replacement) {
    return {Gb(pattern), false, Gb(replacement), RuleScope::AllBooks, {}, {}};
}
ReplacementRule Regex(const char* pattern, const char* replacement) {
    return {Gb(pattern), true, Gb(replacement), RuleScope::AllBooks, {}, {}};
}
// Takes the rule by value and returns it narrowed to one site.
ReplacementRule ForSite(ReplacementRule rule, const char* site) {
    rule.scope = RuleScope::Site;
    rule.siteName = Gb(site);
    return rule;
}
ReplacementRule ForBook(ReplacementRule rule, const char* site, const char* book) {
    rule.scope = RuleScope::Book;
    rule.siteName = Gb(site);
    rule.bookName = Gb(book);
    return rule;
}

// The book every Apply call runs for: site 甲书库, book 风云书.
const BookKey kBook{Gb("甲书库"), Gb("风云书")};

struct ApplyCase {
    const char* name;
    std::vector<ReplacementRule> rules;
    const char* body;
    const char* expected;
    // The 1-based lines of the rules skipped because they would blank the chapter.
    std::vector<int> blanking;
};

// Each case runs its rules over its body for 风云书 of 甲书库.
TEST(ChapterRules, AppliesRulesInScopeInOrderAndSkipsThoseThatBlankTheChapter) {
    // In list order, 甲→乙 turns 甲乙 into 乙乙, then 乙→丙 gives 丙丙; reversed, 乙→丙 first gives 甲丙, then
    // 甲→乙 gives 乙丙. In the blanking case, after 正 becomes zheng, [\s\S]+ would erase zheng文, so
    // rule 2 is skipped and rule 3 turns 文 into wen. A body that is already blank, like "<br>", is
    // not reported when emptied.
    const ApplyCase cases[] = {
        {"plain text", {Plain("天才一秒记住", "")}, "正文天才一秒记住后文", "正文后文", {}},
        {"plain text is not a pattern", {Plain("a.c", "x")}, "abc a.c", "abc x", {}},
        {"regex with a group", {Regex("第(\\d+)页", "[$1]")}, "第12页正文", "[12]正文", {}},
        {"empty replacement removes every match",
         {Regex("<a[^>]*>.*?</a>", "")},
         "一<a href=x>广告</a>二<a>又一个</a>三",
         "一二三",
         {}},
        {"case matters unless asked",
         {Regex("abc", "-"), Regex("(?i)def", "+")},
         "ABC abc DEF",
         "ABC - +",
         {}},
        {"all books", {Plain("笔趣", "")}, "笔趣正文", "正文", {}},
        {"its site", {ForSite(Plain("笔趣", ""), "甲书库")}, "笔趣正文", "正文", {}},
        {"another site", {ForSite(Plain("笔趣", ""), "乙书库")}, "笔趣正文", "笔趣正文", {}},
        {"its book", {ForBook(Plain("笔趣", ""), "甲书库", "风云书")}, "笔趣正文", "正文", {}},
        {"a book of that name on another site",
         {ForBook(Plain("笔趣", ""), "乙书库", "风云书")},
         "笔趣正文",
         "笔趣正文",
         {}},
        {"another book of its site",
         {ForBook(Plain("笔趣", ""), "甲书库", "别的书")},
         "笔趣正文",
         "笔趣正文",
         {}},
        {"in list order", {Plain("甲", "乙"), Plain("乙", "丙")}, "甲乙", "丙丙", {}},
        {"in list order, the other way",
         {Plain("乙", "丙"), Plain("甲", "乙")},
         "甲乙",
         "乙丙",
         {}},
        {"a rule that removes everything is skipped, the others apply",
         {Plain("正", "zheng"), Regex("[\\s\\S]+", ""), Plain("文", "wen")},
         "正文",
         "zhengwen",
         {2}},
        {"markup, white space and no-break spaces alone show nothing",
         {Plain("正文", "")},
         "<p>正文<br>&nbsp;&nbsp;\n　</p>",
         "<p>正文<br>&nbsp;&nbsp;\n　</p>",
         {1}},
        {"a picture left is something to see",
         {Plain("字", "")},
         "<img src=a.png>字",
         "<img src=a.png>",
         {}},
        {"a blank chapter takes rules as it is", {Plain("<br>", "")}, "<br>", "", {}},
        {"a rule that cannot be used is left out",
         {Regex("(a", "x"), Plain("a", "b")},
         "(a",
         "(b",
         {}},
    };
    for (const ApplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RulesApplied applied = ChapterRules(c.rules).Apply(Gb(c.body), kBook);
        EXPECT_EQ(Gb18030ToUtf8(applied.body), c.expected);
        EXPECT_EQ(applied.blanking, c.blanking);
        // No case here runs long enough to be stopped.
        EXPECT_TRUE(applied.stopped.empty());
    }
}

// A pattern that backtracks without end stops at the engine's limits or the run budget: the
// chapter keeps its text, the rule is reported, and the rules after it still run.
TEST(ChapterRules, RunawayPatternsAreStoppedAndTold) {
    // SetRegexRunBudget returns the previous budget, which is restored right after Apply and
    // before any check.
    const std::chrono::milliseconds before = SetRegexRunBudget(200ms);
    const Text many(100000, 'a');
    const ChapterRules rules(
        {Regex("(a+)+$", ""), Regex("a(?=[\\s\\S]*(?:x|y))", ""), Plain("aaaa", "b")});
    const RulesApplied applied = rules.Apply("<p>" + many + "!</p>", kBook);
    SetRegexRunBudget(before);
    EXPECT_EQ(applied.stopped, (std::vector<int>{1, 2}));
    EXPECT_TRUE(applied.blanking.empty());
    // The two stopped rules leave the text as it was, so only the plain rule changes it.
    EXPECT_EQ(applied.body, "<p>" + Text(25000, 'b') + "!</p>");
    EXPECT_EQ(Gb18030ToUtf8(RulesNotice(applied)),
              "替换规则第 1、2 条的正则表达式运行超时或超出限度，本章未用这些规则。");
}

// Plain rules that multiply what they find: the second would make 300 MB of a 300-character
// chapter. It is left out with a notice, as a regular expression is, and the chapter keeps what
// the first made of it.
TEST(ChapterRules, PlainRulesThatGrowPastTheCapAreLeftOutAndTold) {
    const std::string thousand(1000, 'a');
    const ChapterRules rules(
        {Plain("a", thousand.c_str()), Plain("a", thousand.c_str()), Plain("q", "r")});
    // Rule 1 makes 300 a's into 300000; rule 2 would make 300000000 bytes, above the 256 MiB cap
    // of 268435456, so it is listed in tooLarge, and rule 3 still turns q into r.
    const RulesApplied applied = rules.Apply(Text(300, 'a') + "q", kBook);
    EXPECT_EQ(applied.tooLarge, (std::vector<int>{2}));
    EXPECT_EQ(applied.body, Text(300 * 1000, 'a') + "r"); // the rule after it still ran
    EXPECT_EQ(Gb18030ToUtf8(RulesNotice(applied)),
              "替换规则第 2 条替换后正文超过 256 MiB 的上限，本章未用此规则。");
    // The limit bounds the result size inclusively: "abcabc" with b→xx becomes 8 bytes, which is
    // allowed at 8 and refused at 7.
    EXPECT_EQ(TextReplaceAllWithin("abcabc", "b", "xx", 8), "axxcaxxc");
    EXPECT_EQ(TextReplaceAllWithin("abcabc", "b", "xx", 7), std::nullopt);
}

// An export of twelve chapters with a backtracking rule: the rule runs out of time once, is not
// run over the eleven chapters after it, and the notice names it. The plain rule after it still
// runs in every chapter.
TEST(ChapterRules, AnExportRunsARuleThatRanOutOnlyOnce) {
    const std::chrono::milliseconds before = SetRegexRunBudget(200ms);
    OfflineBook book;
    book.siteName = kBook.siteName;
    book.bookName = kBook.bookName;
    for (int k = 0; k < 12; ++k)
        book.chapters.push_back({k, "t", "", "<p>" + Text(100000, 'a') + "!</p>", true});
    const ChapterRules rules({Regex("a(?=[\\s\\S]*(?:x|y))", ""), Plain("!", "?")});
    const BookShaping shaping = ShapeBook(book, &rules, nullptr);
    SetRegexRunBudget(before);
    // There is one stopped run in all; rule 1 is listed once in spent, and chaptersLeftOut comes
    // to 12, one per chapter.
    EXPECT_EQ(shaping.stoppedRuns, 1);
    EXPECT_EQ(shaping.spent, (std::vector<int>{1}));
    EXPECT_EQ(shaping.chaptersLeftOut, 12);
    for (const OfflineChapter& chapter : book.chapters)
        EXPECT_EQ(chapter.body, "<p>" + Text(100000, 'a') + "?</p>");
    EXPECT_NE(
        Gb18030ToUtf8(shaping.notice).find("替换规则第 1 条（“a(?=[\\s\\S]*(?:x|y))”）运行超时"),
        std::string::npos)
        << Gb18030ToUtf8(shaping.notice);
}

TEST(ChapterRules, NoticeNamesTheLinesLeftOut) {
    // With no rules listed, the notice is empty.
    EXPECT_EQ(RulesNotice({}), "");
    RulesApplied one;
    one.blanking = {3};
    EXPECT_EQ(Gb18030ToUtf8(RulesNotice(one)), "替换规则第 3 条会删光本章正文，本章未用此规则。");
    RulesApplied both;
    both.blanking = {1, 4};
    both.stopped = {2};
    // Blanking lines come before stopped ones and are joined with 、; the wording switches between
    // one rule and several by count.
    EXPECT_EQ(Gb18030ToUtf8(RulesNotice(both)),
              "替换规则第 1、4 条会删光本章正文，本章未用这些规则。"
              "替换规则第 2 条的正则表达式运行超时或超出限度，本章未用此规则。");
}

TEST(ReplacementRules, TheFirstUnusableRuleIsNamedByItsLine) {
    const ReplacementRule good = Plain("x", "");
    struct Case {
        std::vector<ReplacementRule> rules;
        int line;
        const char* message;
    } cases[] = {
        {{good, Plain("", "y")}, 2, "第 2 条替换规则没有要查找的文字"},
        {{good, good, Regex("(a", "")}, 3, "第 3 条替换规则的正则表达式“(a”无法编译"},
        {{Regex("a\\", "")}, 1, "第 1 条替换规则的正则表达式“a\\”无法编译"},
        {{ForSite(good, "")}, 1, "第 1 条替换规则限于一个书库或一本书，但没有书库名"},
        {{ForBook(good, "", "书")}, 1, "第 1 条替换规则限于一个书库或一本书，但没有书库名"},
        {{good, ForBook(good, "甲书库", "")}, 2, "第 2 条替换规则限于一本书，但没有书名"},
    };
    for (const Case& c : cases) {
        // Returns only the first problem, with its 1-based line; the checks cover an empty
        // pattern, an uncompilable regex, a site or book rule without a site name, and a book rule
        // without a book name.
        const std::optional<RuleProblem> problem = FirstUnusableRule(c.rules);
        ASSERT_TRUE(problem) << c.message;
        EXPECT_EQ(problem->line, c.line);
        EXPECT_EQ(Gb18030ToUtf8(problem->message), c.message);
    }
    EXPECT_FALSE(FirstUnusableRule({}));
    // A regex with a group and a book rule naming both its site and its book are both usable.
    EXPECT_FALSE(FirstUnusableRule({good, Regex("(\\d+)页", "$1"), ForBook(good, "甲", "乙")}));
}

} // namespace
} // namespace veltrane
