/*
 * Checks, applies and reports the reader's find-and-replace rules over a chapter body.
 * ChapterRules compiles each regex rule once. Apply runs the rules in list order, each on the text
 * left by the one before, skipping rules outside the book's scope and refusing any change that
 * would erase everything readable. Skipped rules are gathered by kind as 1-based lines in
 * RulesApplied, for RulesNotice to put into words. Without copies the set with some lines switched
 * off.
 */
#include "reading/preferences/replacement_rules.h"

#include "export/html_text.h"
#include "text/codepage.h"

#include <QString>

#include <utility>

namespace veltrane {
namespace {

// Case matters, as the reader typed it ((?i) asks otherwise); ^ and $ are the body's ends.
bool CompileRule(RegexObject& regex, const Text& pattern) {
    return regex.Create(pattern, false, false, true) && regex.Compiles();
}

Text Line(int line) {
    return NumberToText(line);
}

// Joins the lines with the ideographic comma: {2, 5} gives "2、5".
Text Lines(const std::vector<int>& lines) {
    Text text;
    for (const int line : lines) {
        if (!text.empty())
            text += Gb("、");
        text += Line(line);
    }
    return text;
}

Text RuleWord(const std::vector<int>& lines) {
    return lines.size() == 1 ? Gb("此规则") : Gb("这些规则");
}

// A rule that took nothing to read away from a chapter that had something.
bool Blanks(bool showing, const Text& after) {
    // Only a body that showed something can be blanked, so a chapter that was already empty may be
    // rewritten freely.
    return showing && !ShowsSomething(after);
}

} // namespace

bool RuleCovers(const ReplacementRule& rule, const BookKey& book) {
    switch (rule.scope) {
    case RuleScope::AllBooks:
        return true;
    case RuleScope::Site:
        return rule.siteName == book.siteName;
    case RuleScope::Book:
        // Book scope requires both names to match, so the same title on another site is not
        // covered.
        return rule.siteName == book.siteName && rule.bookName == book.bookName;
    }
    return false;
}

std::optional<RuleProblem> FirstUnusableRule(const std::vector<ReplacementRule>& rules) {
    // The checks run in order for each rule and the first failure is returned, so a rule with an
    // empty pattern reports only that, even if its scope is also incomplete.
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const ReplacementRule& rule = rules[i];
        const int line = static_cast<int>(i) + 1;
        const Text which = Gb("第 ") + Line(line) + Gb(" 条替换规则");
        if (rule.pattern.empty())
            return RuleProblem{line, which + Gb("没有要查找的文字")};
        if (rule.regex) {
            RegexObject regex;
            if (!CompileRule(regex, rule.pattern))
                return RuleProblem{line,
                                   which + Gb("的正则表达式“") + rule.pattern + Gb("”无法编译")};
        }
        if (rule.scope != RuleScope::AllBooks && rule.siteName.empty())
            return RuleProblem{line, which + Gb("限于一个书库或一本书，但没有书库名")};
        if (rule.scope == RuleScope::Book && rule.bookName.empty())
            return RuleProblem{line, which + Gb("限于一本书，但没有书名")};
    }
    return std::nullopt;
}

Text RulesNotice(const RulesApplied& applied) {
    Text notice;
    if (!applied.blanking.empty())
        notice += Gb("替换规则第 ") + Lines(applied.blanking) + Gb(" 条会删光本章正文，本章未用") +
                  RuleWord(applied.blanking) + Gb("。");
    if (!applied.stopped.empty())
        notice += Gb("替换规则第 ") + Lines(applied.stopped) +
                  Gb(" 条的正则表达式运行超时或超出限度，本章未用") + RuleWord(applied.stopped) +
                  Gb("。");
    if (!applied.tooLarge.empty())
        notice += Gb("替换规则第 ") + Lines(applied.tooLarge) + Gb(" 条替换后正文超过 ") +
                  NumberToText(static_cast<long long>(kMaxReplacedTextBytes / (1024 * 1024))) +
                  Gb(" MiB 的上限，本章未用") + RuleWord(applied.tooLarge) + Gb("。");
    return notice;
}

bool ShowsSomething(const Text& body) {
    // Any image tag counts as content, even when no text remains.
    if (TextFind(body, "<img", 1, true) > 0)
        return true;
    const QString plain = QString::fromStdString(PlainTextFromHtml(Gb18030ToUtf8(body)));
    for (const QChar c : plain)
        if (!c.isSpace() && c.category() != QChar::Other_Format)
            return true;
    return false;
}

ChapterRules::ChapterRules(std::vector<ReplacementRule> rules) : rules_(std::move(rules)) {
    compiled_.resize(rules_.size());
    leftOut_.assign(rules_.size(), false);
    for (std::size_t i = 0; i < rules_.size(); ++i) {
        if (!rules_[i].regex)
            continue;
        RegexObject regex;
        // A pattern that fails to compile leaves its slot empty, and Apply then skips that rule
        // without reporting it; FirstUnusableRule is what names such a rule.
        if (CompileRule(regex, rules_[i].pattern))
            compiled_[i] = regex;
    }
}

RulesApplied ChapterRules::Apply(Text body, const BookKey& book) const {
    RulesApplied applied;
    // Records whether the incoming body displays anything. Once true it stays true, and it turns
    // true when a rule adds content to an empty chapter.
    bool showing = ShowsSomething(body);
    for (std::size_t i = 0; i < rules_.size(); ++i) {
        const ReplacementRule& rule = rules_[i];
        if (rule.pattern.empty() || leftOut_[i] || !RuleCovers(rule, book))
            continue;
        const int line = static_cast<int>(i) + 1;
        Text after;
        if (rule.regex) {
            if (!compiled_[i])
                continue;
            std::optional<Text> replaced = compiled_[i]->TryReplace(body, rule.replacement);
            if (!replaced) {
                applied.stopped.push_back(line);
                // A stopped regex run leaves the body as it was, and Apply moves on to the next
                // rule.
                continue;
            }
            after = std::move(*replaced);
        } else {
            std::optional<Text> replaced =
                TextReplaceAllWithin(body, rule.pattern, rule.replacement, kMaxReplacedTextBytes);
            if (!replaced) {
                applied.tooLarge.push_back(line);
                continue;
            }
            after = std::move(*replaced);
        }
        // A rule that changed nothing is neither reported nor checked for blanking.
        if (after == body)
            continue;
        if (Blanks(showing, after)) {
            applied.blanking.push_back(line);
            continue;
        }
        body = std::move(after);
        showing = showing || ShowsSomething(body);
    }
    applied.body = std::move(body);
    return applied;
}

ChapterRules ChapterRules::Without(const std::vector<int>& lines) const {
    // The copy carries the compiled patterns along; lines outside 1 to the rule count are ignored.
    ChapterRules fewer = *this;
    for (const int line : lines)
        if (line >= 1 && static_cast<std::size_t>(line) <= fewer.leftOut_.size())
            fewer.leftOut_[static_cast<std::size_t>(line - 1)] = true;
    return fewer;
}

} // namespace veltrane
