#include "reading/site_profile.h"

#include "library/record_set_store.h"
#include "web/codepage.h"

#include <vector>

namespace veltrane {

const SiteProfileField kSiteProfileFields[kSiteProfileFieldCount] = {
    {"书库名称", &SiteProfile::siteName, false},
    {"书库网站搜索页地址", &SiteProfile::searchUrl, false},
    {"作者正则", &SiteProfile::authorPattern, true},
    {"书号正则", &SiteProfile::bookIdPattern, true},
    {"书号前缀正则", &SiteProfile::bookSubIdPattern, true},
    {"书名正则", &SiteProfile::bookNamePattern, true},
    {"书名前过滤文本", &SiteProfile::bookNamePreFilter, false},
    {"书名后过滤文本", &SiteProfile::bookNamePostFilter, false},
    {"网址章节列表页", &SiteProfile::chapterListUrlTemplate, false},
    {"网址章节内容页", &SiteProfile::chapterUrlPrefixTemplate, false},
    {"书库列出全部章节正则", &SiteProfile::chapterPattern, true},
    {"章节序号前过滤文本", &SiteProfile::chapterNumberPreFilter, false},
    {"章节序号后过滤文本", &SiteProfile::chapterNumberPostFilter, false},
    {"章节名称前过滤文本", &SiteProfile::chapterTitlePreFilter, false},
    {"章节名称后过滤文本", &SiteProfile::chapterTitlePostFilter, false},
    {"小说标题前过滤文本", &SiteProfile::titleOpening, false},
    {"小说标题后过滤文本", &SiteProfile::titleClosing, false},
    {"小说内容前过滤文本", &SiteProfile::bodyOpening, false},
    {"小说内容后过滤文本", &SiteProfile::bodyClosing, false},
};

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
    siteStore.Open(Gb("Select * from 书库信息 where 书库名称 = ?"), 1, {name});
    // With no matching row every ReadText gives the empty text, so the profile is all empty.
    return ReadSiteProfile(siteStore);
}

Text ExpandUrlTemplate(const Text& urlTemplate, const Text& bookId, const Text& bookSubId) {
    // Sub-id first: a sub-id that itself holds the id placeholder gets the id put in too.
    const Text withSubId = TextReplaceAll(urlTemplate, Gb("文章子序号"), bookSubId);
    return TextReplaceAll(withSubId, Gb("文章序号"), bookId);
}

} // namespace veltrane
