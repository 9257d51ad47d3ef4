#pragma once
// A site profile: everything the program knows about one web site, as one row of 书库信息.

#include "text/text.h"
#include "web/site_pace.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace veltrane {

class RecordSetStore;

struct SiteProfile {
    Text siteName;                 // 书库名称
    Text searchUrl;                // 书库网站搜索页地址
    Text authorPattern;            // 作者正则
    Text bookIdPattern;            // 书号正则
    Text bookSubIdPattern;         // 书号前缀正则
    Text bookNamePattern;          // 书名正则
    Text bookNamePreFilter;        // 书名前过滤文本 (kept, not applied)
    Text bookNamePostFilter;       // 书名后过滤文本 (kept, not applied)
    Text chapterListUrlTemplate;   // 网址章节列表页
    Text chapterUrlPrefixTemplate; // 网址章节内容页
    Text chapterPattern;           // 书库列出全部章节正则
    Text chapterNumberPreFilter;   // 章节序号前过滤文本 (kept, not applied)
    Text chapterNumberPostFilter;  // 章节序号后过滤文本 (kept, not applied)
    Text chapterTitlePreFilter;    // 章节名称前过滤文本 (kept, not applied)
    Text chapterTitlePostFilter;   // 章节名称后过滤文本 (kept, not applied)
    Text titleOpening;             // 小说标题前过滤文本
    Text titleClosing;             // 小说标题后过滤文本
    Text bodyOpening;              // 小说内容前过滤文本
    Text bodyClosing;              // 小说内容后过滤文本
    // Optional columns: a table without them, or an empty value, behaves as the nineteen above
    // always have.
    Text searchMethod;      // 搜索方式: "POST" (empty) or "GET"
    Text searchParameters;  // 搜索参数: the form or query, 搜索关键字 for the keyword
    Text siteEncoding;      // 网站编码: "GBK" (empty) or "UTF-8"
    Text catalogueStart;    // 目录开始文本
    Text catalogueEnd;      // 目录结束文本
    Text catalogueReversed; // 目录倒序: "1" when the newest chapter comes first
    Text catalogueNextPagePattern; // 目录下一页正则
    Text chapterNextPagePattern;   // 正文下一页正则
    Text bodyCleaningPatterns;     // 正文净化正则, one pattern per line
    Text titleCleaningPatterns;    // 标题净化正则, one pattern per line
    Text requestInterval;       // 请求间隔: milliseconds between two requests, empty for none
    Text maxConcurrentRequests; // 最大并发: requests at once, empty for the workflow's own
    Text placeholderPattern;    // 占位章节正则: the body of a chapter posted as a placeholder
    Text testBookName;          // 测试书名: the keyword a check of every site searches for
    Text loginUrl;              // 登录地址: the page where a reader logs in, opened on request
    Text browserRendering; // 浏览器渲染: "0" (empty) off, "1" chapters, "2" and catalogue,
                           // "3" and search: those pages are taken after their script ran
    Text renderAwaitedSelector; // 渲染等待: a CSS selector the rendered page must match first
    Text renderTimeLimit;       // 渲染时限: milliseconds a render may take, 15000 when empty

    bool operator==(const SiteProfile&) const = default;
};

// What a field holds, for validation.
enum class FieldKind {
    Text,        // anything
    Pattern,     // one regular expression
    PatternList, // regular expressions, one per line; empty lines are skipped
    Choice,      // empty or one of the field's choices (ASCII letter case ignored)
    Count,       // empty or a whole number from 0 to kMaxFieldCount
};

// The stored fields of a profile in table order, each tied to its member. The schema of a new
// sk.mdb, the lookup, the profile tool's import, export and check, and the tests all walk this
// one table.
struct SiteProfileField {
    const char* name; // the stored field name (UTF-8)
    Text SiteProfile::*member;
    FieldKind kind;
    bool optional; // a column that older tables lack and profile files may leave out
    std::span<const char* const> choices = {};
};
inline constexpr std::size_t kSiteProfileFieldCount = 37;
inline constexpr long kMaxFieldCount = 600000; // ten minutes, in milliseconds
extern const SiteProfileField kSiteProfileFields[kSiteProfileFieldCount];

// The statement that creates 书库信息 with every field as a text column (UTF-8, CREATE TABLE IF
// NOT EXISTS).
[[nodiscard]] std::string SiteDatabaseSchema();
// Creates sk.mdb with an empty 书库信息 when missing (the profile tool and the tests use it).
// Returns false when the file is still missing afterwards.
bool EnsureSiteDatabase(const std::string& path);

// Why a value does not suit its field ("the pattern does not compile", "line 2: the pattern does
// not compile", "must be one of: POST, GET"), or "" when it does.
[[nodiscard]] std::string SiteProfileFieldProblem(const SiteProfileField& field, const Text& value);

// The profile in the store's current record, every field read by its name; all empty when there
// is no current record. A column the table lacks reads as empty.
[[nodiscard]] SiteProfile ReadSiteProfile(const RecordSetStore& siteStore);

// The first profile named `name` in the store's 书库信息; every field empty when there is none.
[[nodiscard]] SiteProfile FindSiteProfile(RecordSetStore& siteStore, const Text& name);
// Every profile of 书库信息, in the order the table yields them (the site chooser's); the one
// place that reads them all.
[[nodiscard]] std::vector<SiteProfile> EverySiteProfile(RecordSetStore& siteStore);

// Replaces every 文章子序号 by the sub-id, then every 文章序号 by the id.
[[nodiscard]] Text ExpandUrlTemplate(const Text& urlTemplate, const Text& bookId,
                                     const Text& bookSubId);

// How the optional columns read, each with its default for an empty value.
[[nodiscard]] bool SearchesByGet(const SiteProfile& profile);
[[nodiscard]] bool IsUtf8Site(const SiteProfile& profile);
[[nodiscard]] bool ListsNewestFirst(const SiteProfile& profile);
// The charset in which a page that declares none is read: "" for the code page itself.
[[nodiscard]] std::string UndeclaredPageCharset(const SiteProfile& profile);
// The pages a site builds with script, which are taken from a browser after it ran.
enum class RenderedPages { None, Chapters, CatalogueAndChapters, Everything };
[[nodiscard]] RenderedPages RenderedPagesOf(const SiteProfile& profile);
inline constexpr long kDefaultRenderTimeLimitMs = 15000;
// 渲染时限, or the default for an empty or unusable value.
[[nodiscard]] long RenderTimeLimitMs(const SiteProfile& profile);

// How fast the site may be asked: 请求间隔 and 最大并发, zero for an empty or unusable value;
// 最大并发 held to kMaxConcurrentRequestsPerSite.
[[nodiscard]] SitePace SitePaceOf(const SiteProfile& profile);
// The 最大并发 the profile asks for when it is more than kMaxConcurrentRequestsPerSite, so that
// an import can say it is held to that; nothing otherwise.
[[nodiscard]] std::optional<long> ConcurrencyPastCeiling(const SiteProfile& profile);

} // namespace veltrane
