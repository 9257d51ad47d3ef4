/*
 * Checks how replacement rules are kept in the comfort database beside the reading choices, and
 * how they travel as JSON to and from files. The storage tests save, load and tamper with the
 * replacement_rule table through raw SQL. The JSON tests round-trip SomeRules and check the
 * defaults an entry may omit. They also check that any bad entry refuses the whole import with a
 * message naming it. Error texts are GB18030, so each is converted to UTF-8 before comparing.
 */
#include "reading/preferences/reading_comfort.h"
#include "reading/preferences/replacement_rules.h"

#include "store/sqlite_handle.h"
#include "support/temp_dir.h"
#include "text/codepage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace veltrane {
namespace {

// One rule of each scope, with texts that JSON and SQL must carry untouched.
std::vector<ReplacementRule> SomeRules() {
    // Fields run pattern, regex flag, replacement, scope, site name and book name; the AllBooks
    // rule leaves both names empty, and the Site rule leaves the book empty.
    return {
        {Gb("本站网址.*?记住\"'\\d"), true, "", RuleScope::AllBooks, {}, {}},
        {Gb("笔趣"), false, Gb("$1 \\n"), RuleScope::Site, Gb("演示书库"), {}},
        {Gb("张三"), false, Gb("張三𠀀"), RuleScope::Book, Gb("演示书库"), Gb("风云书 'x'")},
    };
}

// Reads the whole file as raw bytes so the exported text can be compared byte for byte.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Overwrites the file with text through a temporary stream, which is flushed and closed at the end
// of the statement.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(ReplacementRulesStorage, NoFileIsNoRulesAndLoadingMakesNone) {
    test::TempDir dir;
    const std::string path = dir.File(kComfortDatabaseFile);
    // Asking for rules must not create the database file as a side effect.
    EXPECT_TRUE(LoadReplacementRules(path).empty());
    EXPECT_FALSE(std::filesystem::exists(path));
    // A comfort.db with the reading choices only has no rules either.
    ASSERT_TRUE(SaveReadingComfort(path, {}));
    EXPECT_TRUE(LoadReplacementRules(path).empty());
}

// The rules and the reading choices share comfort.db without disturbing each other, and each
// save replaces the whole list.
TEST(ReplacementRulesStorage, KeptRulesComeBackInOrderBesideTheReadingChoices) {
    test::TempDir dir;
    const std::string path = dir.File(kComfortDatabaseFile);
    // The rules go first into a fresh file, so the reading choices must still load as defaults.
    ASSERT_TRUE(SaveReplacementRules(path, SomeRules()));
    EXPECT_EQ(LoadReadingComfort(path), ReadingComfort{});
    ReadingComfort comfort;
    comfort.script = ScriptConversion::ToTraditional;
    ASSERT_TRUE(SaveReadingComfort(path, comfort));
    EXPECT_EQ(LoadReplacementRules(path), SomeRules());
    std::vector<ReplacementRule> fewer = SomeRules();
    // fewer becomes the third rule followed by the second: the swap moves the first rule to the
    // end, and pop_back drops it.
    std::swap(fewer[0], fewer[2]);
    fewer.pop_back();
    ASSERT_TRUE(SaveReplacementRules(path, fewer));
    EXPECT_EQ(LoadReplacementRules(path), fewer);
    EXPECT_EQ(LoadReadingComfort(path), comfort);
    // Saving an empty list clears every stored rule.
    ASSERT_TRUE(SaveReplacementRules(path, {}));
    EXPECT_TRUE(LoadReplacementRules(path).empty());
}

TEST(ReplacementRulesStorage, AStoredScopeOfNoKnownKindIsLeftOut) {
    test::TempDir dir;
    const std::string path = dir.File(kComfortDatabaseFile);
    ASSERT_TRUE(SaveReplacementRules(path, SomeRules()));
    SqliteConnection db;
    ASSERT_TRUE(db.Open(path, SqliteOpenMode::ReadWrite));
    // Position 1 holds the second rule, so positions count from 0 and only all[1] drops out.
    ASSERT_TRUE(db.Execute("UPDATE replacement_rule SET scope = 'shelf' WHERE position = 1"));
    const std::vector<ReplacementRule> all = SomeRules();
    EXPECT_EQ(LoadReplacementRules(path), (std::vector<ReplacementRule>{all[0], all[2]}));
}

TEST(ReplacementRulesJson, RoundTripAndDefaults) {
    const std::string json = RulesToJson(SomeRules());
    const RulesImport back = RulesFromJson(json);
    // An empty error means the import succeeded.
    EXPECT_EQ(Gb18030ToUtf8(back.error), "");
    EXPECT_EQ(back.rules, SomeRules());
    // An empty list is written as "[]" with a trailing newline.
    EXPECT_EQ(RulesToJson({}), "[]\n");
    EXPECT_TRUE(RulesFromJson("[]").rules.empty());
    EXPECT_TRUE(RulesFromJson("[]").error.empty());

    // Only the pattern is required; a name the scope does not use is dropped.
    const RulesImport short_ = RulesFromJson(
        R"([{"pattern": "广告"}, {"pattern": "x", "scope": "all", "site": "甲", "book": "乙"},
            {"pattern": "y", "scope": "site", "site": "甲", "book": "乙"}])");
    ASSERT_EQ(Gb18030ToUtf8(short_.error), "");
    // A missing regex means false and a missing replacement means empty; scope "all" drops both
    // names, and "site" drops the book name.
    EXPECT_EQ(short_.rules,
              (std::vector<ReplacementRule>{{Gb("广告"), false, "", RuleScope::AllBooks, {}, {}},
                                            {"x", false, "", RuleScope::AllBooks, {}, {}},
                                            {"y", false, "", RuleScope::Site, Gb("甲"), {}}}));
}

// Whatever is wrong, nothing is taken, and the refusal names the entry.
TEST(ReplacementRulesJson, BadInputIsRefusedWhole) {
    // Each case pairs bad input with the start of the message it must give; only prefixes are
    // compared because some messages go on past the part listed.
    const struct {
        const char* json;
        const char* error;
    } cases[] = {
        {"[{\"pattern\": \"x\"", "规则文件不是有效的 JSON（第 "},
        {"", "规则文件不是有效的 JSON（第 "},
        {R"({"pattern": "x"})", "规则文件应是一个由规则组成的 JSON 列表，未导入任何规则。"},
        {R"([{"pattern": "x"}, 3])", "第 2 条规则不是对象，未导入任何规则。"},
        {R"([{"replacement": "x"}])", "第 1 条规则缺少 \"pattern\"，未导入任何规则。"},
        {R"([{"pattern": 5}])", "第 1 条规则的 \"pattern\" 不是文字，未导入任何规则。"},
        {R"([{"pattern": "x", "regex": "yes"}])",
         "第 1 条规则的 \"regex\" 不是 true 或 false，未导入任何规则。"},
        {R"([{"pattern": "x", "scope": "shelf"}])",
         "第 1 条规则的 \"scope\" 不是 \"all\"、\"site\" 或 \"book\"，未导入任何规则。"},
        {R"([{"pattern": "x", "patern": "y"}])",
         "第 1 条规则有不认识的键 \"patern\"，未导入任何规则。"},
        {R"([{"pattern": "a\u0000b"}])", "第 1 条规则的 \"pattern\" 含有零字符，未导入任何规则。"},
        {R"([{"pattern": "x"}, {"pattern": "(a", "regex": true}])",
         "第 2 条替换规则的正则表达式“(a”无法编译，未导入任何规则。"},
        {R"([{"pattern": "x", "scope": "site"}])",
         "第 1 条替换规则限于一个书库或一本书，但没有书库名，未导入任何规则。"},
        {R"([{"pattern": ""}])", "第 1 条替换规则没有要查找的文字，未导入任何规则。"},
    };
    for (const auto& c : cases) {
        const RulesImport import = RulesFromJson(c.json);
        EXPECT_TRUE(import.rules.empty()) << c.json;
        // Every refusal imports nothing, even when the earlier entries were valid.
        EXPECT_TRUE(Gb18030ToUtf8(import.error).starts_with(c.error))
            << c.json << "\n"
            << Gb18030ToUtf8(import.error);
    }
}

TEST(ReplacementRulesJson, FilesAreWrittenWholeAndReadBack) {
    test::TempDir dir;
    const std::string path = dir.File("规则.json");
    // An empty string is what a successful export returns.
    EXPECT_EQ(ExportRulesFile(path, SomeRules()), "");
    // The file holds exactly what RulesToJson produces.
    EXPECT_EQ(FileText(path), RulesToJson(SomeRules()));
    EXPECT_EQ(ImportRulesFile(path).rules, SomeRules());

    const RulesImport missing = ImportRulesFile(dir.File("none.json"));
    EXPECT_TRUE(missing.rules.empty());
    // A missing file is named by its path in the refusal.
    EXPECT_EQ(Gb18030ToUtf8(missing.error),
              "无法读取规则文件 " + dir.File("none.json") + "，未导入任何规则。");
    // A directory given as the file to import is refused too.
    EXPECT_FALSE(ImportRulesFile(dir.Path().string()).error.empty());

    // The second entry lacks a pattern, so the valid first entry is not taken either.
    WriteText(path, "[{\"pattern\": \"x\"}, {\"regex\": true}]");
    EXPECT_TRUE(ImportRulesFile(path).rules.empty());

    // A directory in the way: refused, and what was there stays.
    std::filesystem::create_directory(dir.File("taken.json"));
    EXPECT_TRUE(Gb18030ToUtf8(ExportRulesFile(dir.File("taken.json"), SomeRules()))
                    .starts_with("无法写入规则文件 " + dir.File("taken.json") + "："));
    // The failed export left the directory in place.
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("taken.json")));
}

} // namespace
} // namespace veltrane
