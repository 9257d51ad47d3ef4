/*
 * Keeps the profile names in order and maps chooser item numbers back to sites. The "全部书库" item,
 * when shown, has index SiteCount(), one past the last site.
 */
#include "reading/site/site_list.h"

#include "text/codepage.h"

namespace veltrane {

Text AllSitesItemText() {
    return Gb("全部书库");
}

void SiteList::Load(const std::vector<SiteProfile>& profiles) {
    names_.clear();
    for (const SiteProfile& profile : profiles)
        names_.push_back(profile.siteName);
}

std::vector<Text> SiteList::Items() const {
    std::vector<Text> items = names_;
    // With fewer than two sites there is no all-sites item, and IsAllSites is false for index
    // SiteCount().
    if (names_.size() >= 2)
        items.push_back(AllSitesItemText());
    return items;
}

Text SiteList::SiteName(int item) const {
    if (item < 0 || item >= SiteCount())
        return {};
    return names_[static_cast<std::size_t>(item)];
}

bool SiteList::IsAllSites(int item) const {
    return names_.size() >= 2 && item == SiteCount();
}

} // namespace veltrane
