#pragma once
// The sites the site chooser offers: sk.mdb's profile names in the table's order (duplicates
// kept), and after them "全部书库" when there are two or more. The chooser only shows these items;
// a workflow asks this list what the selected item stands for, never the chooser's text.

#include "reading/site/site_profile.h"
#include "text/text.h"

#include <vector>

namespace veltrane {

[[nodiscard]] Text AllSitesItemText();

class SiteList {
public:
    // The names of `profiles`, in their order.
    void Load(const std::vector<SiteProfile>& profiles);
    // The chooser's items: every site, then "全部书库" when there are two sites or more.
    [[nodiscard]] std::vector<Text> Items() const;
    [[nodiscard]] int SiteCount() const { return static_cast<int>(names_.size()); }
    // The site of chooser item `item`; empty for "全部书库" and outside the items.
    [[nodiscard]] Text SiteName(int item) const;
    [[nodiscard]] bool IsAllSites(int item) const;

private:
    std::vector<Text> names_;
};

} // namespace veltrane
