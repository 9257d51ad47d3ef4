#pragma once
// The outcome of checking one site, as the bulk check gives it and the kept results hold it: the
// site passed, failed in one class (with the step and the evidence), or was not checked because
// its profile names no test book.

#include "reading/health/site_failure.h"
#include "text/text.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace veltrane {

enum class SiteHealthState { Passed, Failed, NotChecked };

struct SiteHealth {
    Text siteName;
    SiteHealthState state = SiteHealthState::NotChecked;
    SiteFailure failure; // when Failed
    std::chrono::milliseconds elapsed{0};
    std::int64_t checkedAt = 0; // seconds since the epoch

    bool operator==(const SiteHealth& other) const;
};

// "通过", "未检查: 无测试书名", or the failure's class name, in the code page.
[[nodiscard]] Text SiteHealthVerdict(const SiteHealth& health);

// The class whose name (UTF-8) is `name`, or nothing.
[[nodiscard]] std::optional<SiteFailureClass> SiteFailureClassNamed(const std::string& name);

// How long ago `checkedAt` was at `now`, for a person: "刚刚", "5 分钟前", "3 小时前", "2 天前".
[[nodiscard]] Text SiteHealthAge(std::int64_t checkedAt, std::int64_t now);

} // namespace veltrane
