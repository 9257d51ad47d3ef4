#pragma once
// Cutting a chapter out of its page: the title and the body lie between the marker texts of the
// site profile. ShowChapter uses this, and so does the profile checker of the command-line tool,
// so both agree byte for byte on what a profile cuts.

#include "reading/site_profile.h"
#include "web/text.h"

namespace veltrane {

struct ChapterText {
    Text title;
    Text body;

    bool operator==(const ChapterText&) const = default;
};

// Title between 小说标题前过滤文本 and 小说标题后过滤文本, body between 小说内容前过滤文本 and
// 小说内容后过滤文本, each exactly as TextBetween gives it (a missing marker gives what
// TextBetween gives for it; two empty markers give the empty text).
[[nodiscard]] ChapterText CutChapter(const Text& page, const SiteProfile& profile);

} // namespace veltrane
