#pragma once
// Chapter numbers as novel sites write them: 第一章, 第十二章, 第一百零五章.

#include <string>

namespace veltrane::demo {

// 1 to 9999 in Chinese numerals (UTF-8); other values in decimal digits.
[[nodiscard]] std::string ChineseNumber(int n);

} // namespace veltrane::demo
