#pragma once
// A site profile: everything the program knows about one web site, as one row of 书库信息.

#include "web/text.h"

#include <cstddef>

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

    bool operator==(const SiteProfile&) const = default;
};

// The stored fields of a profile in table order, each tied to its member. Lookup, the profile
// tool's import and export, and the tests all walk this one table.
struct SiteProfileField {
    const char* name; // the stored field name (UTF-8)
    Text SiteProfile::*member;
    bool pattern; // a regular expression
};
inline constexpr std::size_t kSiteProfileFieldCount = 19;
extern const SiteProfileField kSiteProfileFields[kSiteProfileFieldCount];

// The profile in the store's current record, every field read by its name; all empty when there
// is no current record.
[[nodiscard]] SiteProfile ReadSiteProfile(const RecordSetStore& siteStore);

// The first profile named `name` in the store's 书库信息; every field empty when there is none.
[[nodiscard]] SiteProfile FindSiteProfile(RecordSetStore& siteStore, const Text& name);

// Replaces every 文章子序号 by the sub-id, then every 文章序号 by the id.
[[nodiscard]] Text ExpandUrlTemplate(const Text& urlTemplate, const Text& bookId,
                                     const Text& bookSubId);

} // namespace veltrane
