#pragma once
// The nineteen stored fields of a site profile, in table order, each tied to its member of
// SiteProfile. Import, export and the store all walk this one table.

#include "reading/site_profile.h"
#include "web/text.h"

#include <cstddef>

namespace veltrane::sites {

struct ProfileField {
    const char* name; // the stored field name (UTF-8)
    Text SiteProfile::*member;
    bool pattern; // a regular expression that must compile
};

inline constexpr std::size_t kProfileFieldCount = 19;
extern const ProfileField kProfileFields[kProfileFieldCount];

} // namespace veltrane::sites
