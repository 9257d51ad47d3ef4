/*
 * Describes sk.mdb's 书库信息 columns in one table, kSiteProfileFields, that pairs each column name
 * with a SiteProfile member, its kind and its choices. Building the schema, reading a row and
 * checking a field value all walk this table. Values are checked by kind: a pattern must compile,
 * a pattern list line by line, a choice against its list ignoring case, a count as a small whole
 * number. The remaining functions turn a profile's text fields into what the fetchers and the
 * renderer use, with empty or unreadable values giving defaults.
 */
#include "reading/site/site_profile.h"

#include "reading/site/page_cleaning.h"
#include "regex/regex_object.h"
#include "store/database_files.h"
#include "store/database_schemas.h"
#include "store/record_set_store.h"
#include "text/codepage.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace veltrane {
namespace {

// ChoiceProblem lists each field's choices in this order in its message.
constexpr const char* kSearchMethods[] = {"POST", "GET"};
constexpr const char* kSiteEncodings[] = {"GBK", "UTF-8"};
constexpr const char* kFlags[] = {"0", "1"};
constexpr const char* kRenderSteps[] = {"0", "1", "2", "3"};

bool Compiles(const Text& pattern) {
    RegexObject regex;
    return regex.Create(pattern) && regex.Compiles();
}

bool SameIgnoringCase(const Text& value, const char* choice) {
    return TextLower(value) == TextLower(choice);
}

std::string ChoiceProblem(const SiteProfileField& field, const Text& value) {
    // An empty value passes every choice field; the readers below then give their default, such as
    // not GET and not UTF-8.
    if (value.empty())
        return {};
    std::string listed;
    for (const char* choice : field.choices) {
        if (SameIgnoringCase(value, choice))
            return {};
        // For example, "big5" for 网站编码 gives "must be one of: GBK, UTF-8".
        listed += (listed.empty() ? "" : ", ") + std::string(choice);
    }
    return "must be one of: " + listed;
}

// A whole number from 0 to kMaxFieldCount, or nothing.
std::optional<long> CountOf(const Text& value) {
    // Only ASCII digits pass, so no sign or blank. The seven-digit cap keeps std::stol within
    // long, at most 9999999, and "007" reads as 7.
    if (value.empty() || value.size() > 7 ||
        !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const long count = std::stol(value);
    // A value above kMaxFieldCount gives nothing, just as a value that is not digits does.
    return count <= kMaxFieldCount ? std::optional<long>(count) : std::nullopt;
}

std::string CountProblem(const Text& value) {
    // An empty count is accepted.
    if (value.empty() || CountOf(value))
        return {};
    return "must be a whole number from 0 to " + std::to_string(kMaxFieldCount);
}

// Lines are numbered as an editor numbers them, empty ones included.
std::string PatternListProblem(const Text& value) {
    int line = 0;
    for (const Text& pattern : PatternLines(value, true)) {
        ++line;
        if (!pattern.empty() && !Compiles(pattern))
            return "line " + std::to_string(line) + ": the pattern does not compile";
    }
    return {};
}

} // namespace

// The order here is the column order SiteDatabaseSchema builds, and ReadSiteProfile pairs names[i]
// with entry i.
const SiteProfileField kSiteProfileFields[kSiteProfileFieldCount] = {
    {"书库名称", &SiteProfile::siteName, FieldKind::Text, false},
    {"书库网站搜索页地址", &SiteProfile::searchUrl, FieldKind::Text, false},
    {"作者正则", &SiteProfile::authorPattern, FieldKind::Pattern, false},
    {"书号正则", &SiteProfile::bookIdPattern, FieldKind::Pattern, false},
    {"书号前缀正则", &SiteProfile::bookSubIdPattern, FieldKind::Pattern, false},
    {"书名正则", &SiteProfile::bookNamePattern, FieldKind::Pattern, false},
    {"书名前过滤文本", &SiteProfile::bookNamePreFilter, FieldKind::Text, false},
    {"书名后过滤文本", &SiteProfile::bookNamePostFilter, FieldKind::Text, false},
    {"网址章节列表页", &SiteProfile::chapterListUrlTemplate, FieldKind::Text, false},
    {"网址章节内容页", &SiteProfile::chapterUrlPrefixTemplate, FieldKind::Text, false},
    {"书库列出全部章节正则", &SiteProfile::chapterPattern, FieldKind::Pattern, false},
    {"章节序号前过滤文本", &SiteProfile::chapterNumberPreFilter, FieldKind::Text, false},
    {"章节序号后过滤文本", &SiteProfile::chapterNumberPostFilter, FieldKind::Text, false},
    {"章节名称前过滤文本", &SiteProfile::chapterTitlePreFilter, FieldKind::Text, false},
    {"章节名称后过滤文本", &SiteProfile::chapterTitlePostFilter, FieldKind::Text, false},
    {"小说标题前过滤文本", &SiteProfile::titleOpening, FieldKind::Text, false},
    {"小说标题后过滤文本", &SiteProfile::titleClosing, FieldKind::Text, false},
    {"小说内容前过滤文本", &SiteProfile::bodyOpening, FieldKind::Text, false},
    {"小说内容后过滤文本", &SiteProfile::bodyClosing, FieldKind::Text, false},
    {"搜索方式", &SiteProfile::searchMethod, FieldKind::Choice, true, kSearchMethods},
    {"搜索参数", &SiteProfile::searchParameters, FieldKind::Text, true},
    {"网站编码", &SiteProfile::siteEncoding, FieldKind::Choice, true, kSiteEncodings},
    {"目录开始文本", &SiteProfile::catalogueStart, FieldKind::Text, true},
    {"目录结束文本", &SiteProfile::catalogueEnd, FieldKind::Text, true},
    {"目录倒序", &SiteProfile::catalogueReversed, FieldKind::Choice, true, kFlags},
    {"目录下一页正则", &SiteProfile::catalogueNextPagePattern, FieldKind::Pattern, true},
    {"正文下一页正则", &SiteProfile::chapterNextPagePattern, FieldKind::Pattern, true},
    {"正文净化正则", &SiteProfile::bodyCleaningPatterns, FieldKind::PatternList, true},
    {"标题净化正则", &SiteProfile::titleCleaningPatterns, FieldKind::PatternList, true},
    {"请求间隔", &SiteProfile::requestInterval, FieldKind::Count, true},
    {"最大并发", &SiteProfile::maxConcurrentRequests, FieldKind::Count, true},
    {"占位章节正则", &SiteProfile::placeholderPattern, FieldKind::Pattern, true},
    {"测试书名", &SiteProfile::testBookName, FieldKind::Text, true},
    {"登录地址", &SiteProfile::loginUrl, FieldKind::Text, true},
    {"浏览器渲染", &SiteProfile::browserRendering, FieldKind::Choice, true, kRenderSteps},
    {"渲染等待", &SiteProfile::renderAwaitedSelector, FieldKind::Text, true},
    {"渲染时限", &SiteProfile::renderTimeLimit, FieldKind::Count, true},
};

std::string SiteDatabaseSchema() {
    std::vector<std::string> columns;
    for (const SiteProfileField& field : kSiteProfileFields)
        columns.emplace_back(field.name);
    return SiteTableSchema(columns);
}

bool EnsureSiteDatabase(const std::string& path) {
    return EnsureDatabase(path, SiteDatabaseSchema());
}

std::string SiteProfileFieldProblem(const SiteProfileField& field, const Text& value) {
    switch (field.kind) {
    case FieldKind::Pattern:
        // A single pattern is checked as a whole even when empty, unlike the lines of a pattern
        // list.
        return Compiles(value) ? std::string() : "the pattern does not compile";
    case FieldKind::PatternList:
        return PatternListProblem(value);
    case FieldKind::Choice:
        return ChoiceProblem(field, value);
    case FieldKind::Count:
        return CountProblem(value);
    case FieldKind::Text:
        // Text fields take any value.
        break;
    }
    return {};
}

SiteProfile ReadSiteProfile(const RecordSetStore& siteStore) {
    // The field names in the code page, converted once: profiles are read at every step of a
    // workflow.
    static const std::vector<Text> names = [] {
        std::vector<Text> gb;
        for (const SiteProfileField& field : kSiteProfileFields)
            gb.push_back(Gb(field.name));
        return gb;
    }();
    SiteProfile profile;
    for (std::size_t i = 0; i < kSiteProfileFieldCount; ++i)
        profile.*kSiteProfileFields[i].member = siteStore.ReadText(names[i]);
    return profile;
}

SiteProfile FindSiteProfile(RecordSetStore& siteStore, const Text& name) {
    // The name is bound, so a quote in it cannot break the statement or match another row.
    siteStore.OpenStatement(Gb("Select * from 书库信息 where 书库名称 = ?"), {name});
    // With no matching row every ReadText gives the empty text, so the profile is all empty.
    return ReadSiteProfile(siteStore);
}

std::vector<SiteProfile> EverySiteProfile(RecordSetStore& siteStore) {
    std::vector<SiteProfile> profiles;
    siteStore.OpenTable(Gb("书库信息"));
    // The count is taken once; each row is read before MoveNext steps to the next.
    const int count = siteStore.RecordCount();
    for (int i = 0; i < count; ++i) {
        profiles.push_back(ReadSiteProfile(siteStore));
        siteStore.MoveNext();
    }
    return profiles;
}

Text ExpandUrlTemplate(const Text& urlTemplate, const Text& bookId, const Text& bookSubId) {
    // Sub-id first: a sub-id that itself holds the id placeholder gets the id put in too.
    const Text withSubId = TextReplaceAll(urlTemplate, Gb("文章子序号"), bookSubId);
    return TextReplaceAll(withSubId, Gb("文章序号"), bookId);
}

bool SearchesByGet(const SiteProfile& profile) {
    // "get" counts as GET; anything else, empty included, does not.
    return SameIgnoringCase(profile.searchMethod, "GET");
}

bool IsUtf8Site(const SiteProfile& profile) {
    return SameIgnoringCase(profile.siteEncoding, "UTF-8");
}

bool ListsNewestFirst(const SiteProfile& profile) {
    // Only the exact text "1" counts; " 1" or "true" do not.
    return profile.catalogueReversed == "1";
}

std::string UndeclaredPageCharset(const SiteProfile& profile) {
    // "utf-8" for a UTF-8 site, empty for any other.
    return IsUtf8Site(profile) ? "utf-8" : "";
}

SitePace SitePaceOf(const SiteProfile& profile) {
    SitePace pace;
    // An empty or unreadable interval gives 0 ms; "250" gives 250 ms.
    pace.interval = std::chrono::milliseconds(CountOf(profile.requestInterval).value_or(0));
    // An unreadable count gives 0, and any count is capped at kMaxConcurrentRequestsPerSite, so
    // "999" gives the cap.
    pace.maxConcurrent = static_cast<int>(std::min<long long>(
        CountOf(profile.maxConcurrentRequests).value_or(0), kMaxConcurrentRequestsPerSite));
    return pace;
}

RenderedPages RenderedPagesOf(const SiteProfile& profile) {
    const Text& value = profile.browserRendering;
    // Only "1", "2" or "3" select a rendering step, and the digit's value becomes the enum value.
    // "0", empty or longer text give None.
    if (value.size() != 1 || value[0] < '1' || value[0] > '3')
        return RenderedPages::None;
    return static_cast<RenderedPages>(value[0] - '0');
}

long RenderTimeLimitMs(const SiteProfile& profile) {
    const std::optional<long> limit = CountOf(profile.renderTimeLimit);
    // Empty, unreadable or 0 gives kDefaultRenderTimeLimitMs.
    return limit && *limit > 0 ? *limit : kDefaultRenderTimeLimitMs;
}

std::optional<long> ConcurrencyPastCeiling(const SiteProfile& profile) {
    const std::optional<long> asked = CountOf(profile.maxConcurrentRequests);
    // The asked count is returned only when it is over the ceiling, which is the count that
    // SitePaceOf cuts down.
    if (asked && *asked > kMaxConcurrentRequestsPerSite)
        return asked;
    return std::nullopt;
}

} // namespace veltrane
