/*
 * Compares, names and ages the result of one site check for display. It gives a verdict text for
 * each state, reads a failure class back from its UTF-8 name, and gives a rough text for how long
 * ago a check ran.
 */
#include "reading/health/site_health.h"

#include "text/codepage.h"

namespace veltrane {

bool SiteHealth::operator==(const SiteHealth& other) const {
    return siteName == other.siteName && state == other.state &&
           failure.failureClass == other.failure.failureClass &&
           failure.step == other.failure.step && failure.evidence == other.failure.evidence &&
           elapsed == other.elapsed && checkedAt == other.checkedAt;
}

Text SiteHealthVerdict(const SiteHealth& health) {
    switch (health.state) {
    case SiteHealthState::Passed:
        return Gb("通过");
    case SiteHealthState::NotChecked:
        return Gb("未检查: 无测试书名");
    case SiteHealthState::Failed:
        break;
    }
    return SiteFailureClassName(health.failure.failureClass);
}

std::optional<SiteFailureClass> SiteFailureClassNamed(const std::string& name) {
    for (SiteFailureClass failureClass : kSiteFailureClasses) {
        // Each class name is converted from the code page to UTF-8 before the compare, so a name
        // kept in UTF-8 maps back to its class.
        if (Gb18030ToUtf8(SiteFailureClassName(failureClass)) == name)
            return failureClass;
    }
    return std::nullopt;
}

Text SiteHealthAge(std::int64_t checkedAt, std::int64_t now) {
    // A check time in the future counts as zero seconds. Each unit truncates: 7199 seconds gives
    // "1 小时前".
    const std::int64_t seconds = now > checkedAt ? now - checkedAt : 0;
    if (seconds < 60)
        return Gb("刚刚");
    if (seconds < 3600)
        return Gb(std::to_string(seconds / 60) + " 分钟前");
    if (seconds < 86400)
        return Gb(std::to_string(seconds / 3600) + " 小时前");
    return Gb(std::to_string(seconds / 86400) + " 天前");
}

} // namespace veltrane
