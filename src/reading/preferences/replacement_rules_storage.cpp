// Where the replacement rules are kept (comfort.db) and how they travel (JSON files).
#include "reading/preferences/replacement_rules.h"

#include "store/comfort_file.h"
#include "store/safe_file.h"
#include "store/sqlite_handle.h"
#include "text/codepage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace veltrane {
namespace {

// A rules file larger than this is no list a reader wrote.
constexpr std::uintmax_t kMaxRulesFileBytes = 16 * 1024 * 1024;

// These strings are both the JSON scope values and what the scope column of comfort.db holds.
// kSite and kBook also serve as JSON key names.
constexpr char kAll[] = "all";
constexpr char kSite[] = "site";
constexpr char kBook[] = "book";

// AllBooks breaks out to the shared return, so a value outside the three enumerators is also
// written as "all".
const char* ScopeName(RuleScope scope) {
    switch (scope) {
    case RuleScope::Site:
        return kSite;
    case RuleScope::Book:
        return kBook;
    case RuleScope::AllBooks:
        break;
    }
    return kAll;
}

// The match is exact and case-sensitive. Anything else, an empty name included, gives nullopt: the
// import refuses the entry and loading skips the row.
std::optional<RuleScope> ScopeNamed(std::string_view name) {
    if (name == kAll)
        return RuleScope::AllBooks;
    if (name == kSite)
        return RuleScope::Site;
    if (name == kBook)
        return RuleScope::Book;
    return std::nullopt;
}

// One JSON string, quotes and escapes included.
std::string JsonString(const Text& text) {
    // Qt does the escaping. Wrapping the text in a one-element compact array and cutting the first
    // and last byte leaves just the quoted string. Example: a"b becomes ["a\"b"] and then "a\"b".
    const QByteArray array =
        QJsonDocument(QJsonArray{TextToQString(text)}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2).toStdString(); // without the brackets
}

Text Refusal(qsizetype entry, const Text& why) {
    // entry counts from 0 and the message counts from 1. Example: entry 2 gives 第 3 条规则.
    return Gb("第 ") + NumberToText(entry + 1) + Gb(" 条规则") + why + Gb("，未导入任何规则。");
}

// A string member: absent gives `fallback` (or refuses when there is none).
bool ReadString(const QJsonObject& object, const char* key, std::optional<Text> fallback, Text& out,
                Text& why) {
    const QJsonValue value = object.value(QLatin1String(key));
    // Only an absent key takes the fallback; a key present as null is not a string and is refused.
    if (value.isUndefined()) {
        if (!fallback) {
            why = Gb("缺少 \"") + key + "\"";
            return false;
        }
        out = *fallback;
        return true;
    }
    if (!value.isString()) {
        why = Gb("的 \"") + key + Gb("\" 不是文字");
        return false;
    }
    const QString text = value.toString();
    if (text.contains(QChar(0))) {
        why = Gb("的 \"") + key + Gb("\" 含有零字符");
        return false;
    }
    out = QStringToText(text);
    return true;
}

bool ReadRule(const QJsonValue& entry, ReplacementRule& rule, Text& why) {
    if (!entry.isObject()) {
        why = Gb("不是对象");
        return false;
    }
    const QJsonObject object = entry.toObject();
    // Every key is checked first, so a misspelt key such as "Pattern" refuses the entry instead of
    // being silently ignored.
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = it.key();
        if (key != QLatin1String("pattern") && key != QLatin1String("regex") &&
            key != QLatin1String("replacement") && key != QLatin1String("scope") &&
            key != QLatin1String(kSite) && key != QLatin1String(kBook)) {
            why = Gb("有不认识的键 \"") + QStringToText(key) + "\"";
            return false;
        }
    }
    Text scope;
    // pattern has no fallback, so it is required. The other keys default to empty text, and scope
    // defaults to "all". The order of the reads decides which problem is reported when an entry
    // has several.
    if (!ReadString(object, "pattern", std::nullopt, rule.pattern, why) ||
        !ReadString(object, "replacement", Text(), rule.replacement, why) ||
        !ReadString(object, "scope", Text(kAll), scope, why) ||
        !ReadString(object, kSite, Text(), rule.siteName, why) ||
        !ReadString(object, kBook, Text(), rule.bookName, why))
        return false;
    const QJsonValue regex = object.value(QLatin1String("regex"));
    if (!regex.isUndefined() && !regex.isBool()) {
        why = Gb("的 \"regex\" 不是 true 或 false");
        return false;
    }
    // An absent regex key reads as false, so the rule is plain text.
    rule.regex = regex.toBool(false);
    const std::optional<RuleScope> named = ScopeNamed(scope);
    if (!named) {
        why = Gb("的 \"scope\" 不是 \"all\"、\"site\" 或 \"book\"");
        return false;
    }
    rule.scope = *named;
    // Names that the scope does not use are not kept: they would mislead whoever reads the list.
    if (rule.scope == RuleScope::AllBooks)
        rule.siteName.clear();
    if (rule.scope != RuleScope::Book)
        rule.bookName.clear();
    return true;
}

} // namespace

std::vector<ReplacementRule> LoadReplacementRules(const std::string& databasePath) {
    // Read-only: a missing file fails to open, and is not created.
    SqliteConnection db;
    // Read access: a missing file fails to open, and the result is an empty list.
    if (!OpenComfortFile(db, databasePath, ComfortAccess::Read).Ok())
        return {};
    std::vector<ReplacementRule> rules;
    SqliteStatement rows(db, "SELECT pattern, is_regex, replacement, scope, site, book "
                             "FROM replacement_rule ORDER BY position");
    // ORDER BY position restores the list order that SaveReplacementRules wrote.
    while (rows.Next()) {
        // A scope this program does not know would widen or narrow the rule: it is left out.
        const std::optional<RuleScope> scope = ScopeNamed(rows.Utf8At(3));
        if (!scope)
            continue;
        // The column indices follow the SELECT; any nonzero is_regex counts as a regular
        // expression.
        rules.push_back({rows.TextAt(0), rows.IntAt(1) != 0, rows.TextAt(2), *scope, rows.TextAt(4),
                         rows.TextAt(5)});
    }
    return rules;
}

bool SaveReplacementRules(const std::string& databasePath,
                          const std::vector<ReplacementRule>& rules) {
    SqliteConnection db;
    if (!OpenComfortFile(db, databasePath, ComfortAccess::Write).Ok())
        return false;
    SqliteTransaction transaction(db);
    // The old rows are deleted and the new ones inserted inside one transaction. Each early return
    // skips Commit.
    if (!transaction.Begun() || !db.Execute("DELETE FROM replacement_rule"))
        return false;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const ReplacementRule& rule = rules[i];
        SqliteStatement insert(db,
                               "INSERT INTO replacement_rule (position, pattern, is_regex, "
                               "replacement, scope, site, book) VALUES (?, ?, ?, ?, ?, ?, ?)",
                               {static_cast<long long>(i), rule.pattern,
                                static_cast<long long>(rule.regex), rule.replacement,
                                Text(ScopeName(rule.scope)), rule.siteName, rule.bookName});
        if (!insert.Run())
            return false;
    }
    return transaction.Commit();
}

// One rule to a line, its keys in the order a reader thinks of them.
std::string RulesToJson(const std::vector<ReplacementRule>& rules) {
    std::string json = "[";
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const ReplacementRule& rule = rules[i];
        // Example: an empty list gives "[]\n", and one rule gives "[\n  {...}\n]\n". The site is
        // written only for Site and Book scopes, and the book only for Book, matching what
        // ReadRule keeps.
        json += i == 0 ? "\n  {" : ",\n  {";
        json += "\"pattern\": " + JsonString(rule.pattern);
        json += std::string(", \"regex\": ") + (rule.regex ? "true" : "false");
        json += ", \"replacement\": " + JsonString(rule.replacement);
        json += std::string(", \"scope\": \"") + ScopeName(rule.scope) + "\"";
        if (rule.scope != RuleScope::AllBooks)
            json += ", \"site\": " + JsonString(rule.siteName);
        if (rule.scope == RuleScope::Book)
            json += ", \"book\": " + JsonString(rule.bookName);
        json += "}";
    }
    return json + (rules.empty() ? "]\n" : "\n]\n");
}

RulesImport RulesFromJson(std::string_view json) {
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray(json.data(), static_cast<qsizetype>(json.size())), &parse);
    // parse.offset counts bytes from 0, so it is shown plus one.
    if (parse.error != QJsonParseError::NoError)
        return {{},
                Gb("规则文件不是有效的 JSON（第 ") + NumberToText(parse.offset + 1) +
                    Gb(" 个字节处：") + QStringToText(parse.errorString()) +
                    Gb("），未导入任何规则。")};
    if (!document.isArray())
        return {{}, Gb("规则文件应是一个由规则组成的 JSON 列表，未导入任何规则。")};
    const QJsonArray entries = document.array();
    RulesImport import;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        ReplacementRule rule;
        Text why;
        // The first bad entry ends the import with no rules at all, not even those read before it.
        if (!ReadRule(entries.at(i), rule, why))
            return {{}, Refusal(i, why)};
        import.rules.push_back(std::move(rule));
    }
    // The rule's own check words its refusal by its line, which is its entry's number here.
    if (const std::optional<RuleProblem> problem = FirstUnusableRule(import.rules))
        return {{}, problem->message + Gb("，未导入任何规则。")};
    return import;
}

RulesImport ImportRulesFile(const std::string& path) {
    const Text named = Utf8ToGb18030(path);
    std::error_code error;
    // The error_code overloads do not throw. A missing path sets error, and a directory fails
    // is_regular_file; both give the same message.
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || !std::filesystem::is_regular_file(path, error))
        return {{}, Gb("无法读取规则文件 ") + named + Gb("，未导入任何规则。")};
    // The size cap is checked before any byte is read, so an oversized file is never loaded.
    if (size > kMaxRulesFileBytes)
        return {{}, Gb("规则文件 ") + named + Gb(" 过大，未导入任何规则。")};
    std::ifstream in(path, std::ios::binary);
    // The whole file is read in binary mode, so the bytes reach the JSON parser unchanged.
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Reaching the end sets eof, so only a stream that fails short of its end counts as
    // unreadable.
    if (!in && !in.eof())
        return {{}, Gb("无法读取规则文件 ") + named + Gb("，未导入任何规则。")};
    return RulesFromJson(bytes);
}

Text ExportRulesFile(const std::string& path, const std::vector<ReplacementRule>& rules) {
    const FileWriteResult written = ReplaceFileWhole(path, RulesToJson(rules));
    // Success gives empty text, which callers take to mean the file was written.
    if (written.Written())
        return {};
    return Gb("无法写入规则文件 ") + Utf8ToGb18030(path) + Gb("：") +
           Utf8ToGb18030(FileWriteProblem(written));
}

} // namespace veltrane
