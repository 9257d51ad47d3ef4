#pragma once
// Texts that only a challenge or verification page carries: a site that answers 200 with one of
// these instead of the page asked for is blocking the reader, not showing a new layout. UTF-8;
// compared as they stand (ASCII letter case included). Add to the list when a site shows another.

#include <array>
#include <string_view>

namespace veltrane {

inline constexpr std::array<std::string_view, 14> kChallengeTelltales = {
    "Just a moment...",
    "Attention Required! | Cloudflare",
    "cf-chl-",
    "challenge-platform",
    "DDoS protection by",
    "captcha",
    "CAPTCHA",
    "请完成安全验证",
    "人机验证",
    "安全验证",
    "验证码",
    "访问过于频繁",
    "请求过于频繁",
    "您的访问被拒绝",
};

} // namespace veltrane
