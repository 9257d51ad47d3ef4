/*
 * Writes 1 to 9999 in Chinese numerals by walking the thousands, hundreds, tens and ones digits
 * and adding each nonzero digit with its unit.
 */
#include "chinese_numerals.h"

namespace veltrane::demo {

std::string ChineseNumber(int n) {
    static const char* const kDigits[] = {"零", "一", "二", "三", "四",
                                          "五", "六", "七", "八", "九"};
    static const char* const kUnits[] = {"千", "百", "十", ""};
    if (n < 1 || n > 9999)
        return std::to_string(n);
    if (n >= 10 && n < 20) // 十二, not 一十二
        return std::string("十") + (n % 10 ? kDigits[n % 10] : "");
    const int digits[] = {n / 1000, n / 100 % 10, n / 10 % 10, n % 10};
    std::string out;
    // Leading zeros are dropped, and trailing zeros leave a pending 零 that is never written: 105
    // gives 一百零五, 1005 gives 一千零五, and 1000 gives 一千.
    bool zeroPending = false; // one 零 stands for any run of zeros between digits
    for (int i = 0; i < 4; ++i) {
        if (digits[i] == 0) {
            zeroPending = !out.empty();
            continue;
        }
        if (zeroPending)
            out += kDigits[0];
        out += std::string(kDigits[digits[i]]) + kUnits[i];
        zeroPending = false;
    }
    return out;
}

} // namespace veltrane::demo
