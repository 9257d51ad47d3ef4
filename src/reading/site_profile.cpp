#include "reading/site_profile.h"

#include "library/record_set_store.h"
#include "web/codepage.h"

namespace veltrane {

SiteProfile FindSiteProfile(RecordSetStore& siteStore, const Text& name) {
    // The name is bound, so a quote in it cannot break the statement or match another row.
    siteStore.Open(Gb("Select * from 书库信息 where 书库名称 = ?"), 1, {name});
    // With no matching row every ReadText gives the empty text, so the profile is all empty.
    const auto field = [&](const char* column) { return siteStore.ReadText(Gb(column)); };
    SiteProfile profile;
    profile.siteName = field("书库名称");
    profile.searchUrl = field("书库网站搜索页地址");
    profile.authorPattern = field("作者正则");
    profile.bookIdPattern = field("书号正则");
    profile.bookSubIdPattern = field("书号前缀正则");
    profile.bookNamePattern = field("书名正则");
    profile.bookNamePreFilter = field("书名前过滤文本");
    profile.bookNamePostFilter = field("书名后过滤文本");
    profile.chapterListUrlTemplate = field("网址章节列表页");
    profile.chapterUrlPrefixTemplate = field("网址章节内容页");
    profile.chapterPattern = field("书库列出全部章节正则");
    profile.chapterNumberPreFilter = field("章节序号前过滤文本");
    profile.chapterNumberPostFilter = field("章节序号后过滤文本");
    profile.chapterTitlePreFilter = field("章节名称前过滤文本");
    profile.chapterTitlePostFilter = field("章节名称后过滤文本");
    profile.titleOpening = field("小说标题前过滤文本");
    profile.titleClosing = field("小说标题后过滤文本");
    profile.bodyOpening = field("小说内容前过滤文本");
    profile.bodyClosing = field("小说内容后过滤文本");
    return profile;
}

Text ExpandUrlTemplate(const Text& urlTemplate, const Text& bookId, const Text& bookSubId) {
    // Sub-id first: a sub-id that itself holds the id placeholder gets the id put in too.
    const Text withSubId = TextReplaceAll(urlTemplate, Gb("文章子序号"), bookSubId);
    return TextReplaceAll(withSubId, Gb("文章序号"), bookId);
}

} // namespace veltrane
