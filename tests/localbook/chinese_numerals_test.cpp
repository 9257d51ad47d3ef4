/*
 * Tests NumeralValue on numbers as chapter titles write them, and CodePointAt's handling of a
 * UTF-8 sequence cut short.
 */
#include "localbook/chinese_numerals.h"

#include <gtest/gtest.h>

namespace veltrane::localbook {
namespace {

struct NumeralCase {
    std::u32string_view text;
    // Any negative value marks text that must not parse.
    long long value; // -1: not a number
};

TEST(NumeralValue, ReadsEveryWayTitlesWriteNumbers) {
    // Covers ASCII and full-width digits, digit-by-digit forms with 〇, unit forms with 十 百 千 万,
    // the financial characters and 两; repeated or misordered units, empty text and a
    // thirteen-digit run are all refused.
    const NumeralCase cases[] = {{U"12", 12},
                                 {U"０１２", 12},
                                 {U"十", 10},
                                 {U"十五", 15},
                                 {U"二十", 20},
                                 {U"一百零三", 103},
                                 {U"两千零五", 2005},
                                 {U"一〇二", 102},
                                 {U"三〇〇", 300},
                                 {U"壹佰贰拾叁", 123},
                                 {U"贰拾", 20},
                                 {U"一万零一", 10001},
                                 {U"十二万三千", 123000},
                                 {U"两百", 200},
                                 {U"零", 0},
                                 {U"十十", -1},
                                 {U"百千", -1},
                                 {U"", -1},
                                 {U"一二三四五六七八九十一二三", -1}};
    for (const NumeralCase& c : cases) {
        const std::optional<long long> value = NumeralValue(c.text);
        if (c.value < 0)
            EXPECT_FALSE(value.has_value()) << c.text.size();
        else
            EXPECT_EQ(value.value_or(-1), c.value) << static_cast<long long>(c.text.size());
    }
}

TEST(CodePointAt, BrokenBytesCountOneEach) {
    // E4 B8 starts a three-byte sequence but stops after two bytes: the result is U+FFFD with
    // length 1, so the next read starts at the second byte.
    EXPECT_EQ(CodePointAt("\xE4\xB8", 0).value, U'\uFFFD');
    EXPECT_EQ(CodePointAt("\xE4\xB8", 0).length, 1u);
    EXPECT_EQ(CodePointAt("第", 0).value, U'第');
    EXPECT_EQ(CodePointAt("第", 0).length, 3u);
}

} // namespace
} // namespace veltrane::localbook
