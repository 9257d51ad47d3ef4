#pragma once
// The reader's own replacement rules, for the junk a site's cleaning leaves in its chapters.
// A rule finds plain text or a regular expression and puts its replacement in its place (an
// empty replacement removes what it finds), in every book, in the books of one site, or in one
// book. Rules run in list order over the chapter body after the profile's cleaning, on the way to
// the page and to an export; what books.db stores and what is sent to a site never pass through
// them. A rule that would leave the chapter with nothing to read is skipped for that chapter, and
// the reader is told which.
//
// The rules are kept in comfort.db (table replacement_rule) and travel as JSON:
//
//     [{"pattern": "本站网址.*?记住", "regex": true, "replacement": "", "scope": "all"},
//      {"pattern": "笔趣", "replacement": "", "scope": "site", "site": "演示书库"},
//      {"pattern": "张三", "replacement": "張三", "scope": "book", "site": "演示书库",
//       "book": "风云书"}]

#include "regex/regex_object.h"
#include "text/text.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

enum class RuleScope { AllBooks, Site, Book };

struct ReplacementRule {
    Text pattern; // plain text, or a regular expression in the profiles' syntax
    bool regex = false;
    Text replacement; // for a regular expression, $1, $& and the like name what it found
    RuleScope scope = RuleScope::AllBooks;
    Text siteName; // 书库名称 of the profile, for Site and Book
    Text bookName; // for Book

    bool operator==(const ReplacementRule&) const = default;
};

// The book a chapter belongs to, as the session names it.
struct BookKey {
    Text siteName;
    Text bookName;
};

[[nodiscard]] bool RuleCovers(const ReplacementRule& rule, const BookKey& book);

// Why a rule cannot be used: the 1-based line of the list it stands on, and the reader's words.
struct RuleProblem {
    int line = 0;
    Text message; // names the line; no closing punctuation, so callers can go on from it
};

// The first rule that cannot be used (no pattern, a regular expression that does not compile, a
// site or book scope without its names), or nothing when every rule can.
[[nodiscard]] std::optional<RuleProblem>
FirstUnusableRule(const std::vector<ReplacementRule>& rules);

// What the rules made of one chapter body.
struct RulesApplied {
    Text body;
    std::vector<int> blanking; // lines of rules skipped: the chapter would have been left blank
    std::vector<int> stopped;  // lines of regular expressions stopped by their time or limits
    std::vector<int> tooLarge; // lines of plain rules whose result grew past its cap
};

// What the reader is told about `applied`; empty when every rule in scope was applied.
[[nodiscard]] Text RulesNotice(const RulesApplied& applied);

// Whether a chapter body shows the reader anything: text other than white space, or a picture.
[[nodiscard]] bool ShowsSomething(const Text& body);

// A list of rules made ready once (the regular expressions compiled) and applied to any number of
// chapters. A rule that cannot be used is left out of every chapter.
class ChapterRules {
public:
    ChapterRules() = default;
    explicit ChapterRules(std::vector<ReplacementRule> rules);

    [[nodiscard]] const std::vector<ReplacementRule>& Rules() const { return rules_; }
    [[nodiscard]] bool Empty() const { return rules_.empty(); }
    // Every rule that covers `book`, in order. Regular expressions dispatch pending events while
    // they run, as every pattern run does.
    [[nodiscard]] RulesApplied Apply(Text body, const BookKey& book) const;
    // The same rules with those on `lines` (1-based) left out, lines kept: within one step (an
    // export), a rule that ran out of time or grew past its cap once is not run again.
    [[nodiscard]] ChapterRules Without(const std::vector<int>& lines) const;

private:
    std::vector<ReplacementRule> rules_;
    std::vector<std::optional<RegexObject>> compiled_; // for each rule: its compiled pattern
    std::vector<bool> leftOut_;                        // for each rule: not run (Without)
};

// comfort.db. No file, or no table, is no rules. Saving writes the whole list and makes the file
// when it is missing; false when it could not be written.
[[nodiscard]] std::vector<ReplacementRule> LoadReplacementRules(const std::string& databasePath);
[[nodiscard]] bool SaveReplacementRules(const std::string& databasePath,
                                        const std::vector<ReplacementRule>& rules);

// JSON (UTF-8): a list of objects with the keys "pattern", "regex", "replacement", "scope"
// ("all", "site" or "book"), "site" and "book".
[[nodiscard]] std::string RulesToJson(const std::vector<ReplacementRule>& rules);
struct RulesImport {
    std::vector<ReplacementRule> rules;
    Text error; // empty when the import holds; otherwise no rule is taken
};
// Every entry must be a usable rule: the first that is not refuses the whole file, by its number.
[[nodiscard]] RulesImport RulesFromJson(std::string_view json);
// The same for a file (UTF-8 path), and the list written to one; ExportRulesFile gives the
// reader's words for a failure, empty when the file was written.
[[nodiscard]] RulesImport ImportRulesFile(const std::string& path);
[[nodiscard]] Text ExportRulesFile(const std::string& path,
                                   const std::vector<ReplacementRule>& rules);

} // namespace veltrane
