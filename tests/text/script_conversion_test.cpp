#include "text/script_conversion.h"

#include "text/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace veltrane {
namespace {

TEST(ScriptConversion, EachDirectionConvertsPhrasesAndLeavesMarkupAlone) {
    const ScriptConverter toTraditional(ScriptConversion::ToTraditional);
    const ScriptConverter toSimplified(ScriptConversion::ToSimplified);
    ASSERT_TRUE(toTraditional.Ready());
    ASSERT_TRUE(toSimplified.Ready());
    EXPECT_EQ(toTraditional.ConvertUtf8("<p class=\"a\">简体中文，后来发现头发</p>"),
              "<p class=\"a\">簡體中文，後來發現頭髮</p>");
    EXPECT_EQ(toSimplified.ConvertUtf8("<br/>後來發現頭髮"), "<br/>后来发现头发");
    // In the code page, as the reader holds its texts.
    EXPECT_EQ(toSimplified.Convert(Gb("第一章 開始")), Gb("第一章 开始"));
}

TEST(ScriptConversion, NothingIsLostOnTheWay) {
    const ScriptConverter none;
    EXPECT_TRUE(none.Ready());
    EXPECT_EQ(none.Convert(Gb("後來")), Gb("後來"));
    const ScriptConverter toSimplified(ScriptConversion::ToSimplified);
    // A NUL inside the text does not end it.
    EXPECT_EQ(toSimplified.ConvertUtf8(std::string("開\0始", 7)), std::string("开\0始", 7));
    // Bytes that are not GB18030 (a lone lead byte) are left as they are.
    const Text broken = Gb("開始") + "\x81";
    EXPECT_EQ(toSimplified.Convert(broken), broken);
    EXPECT_EQ(toSimplified.Convert(""), "");
}

} // namespace
} // namespace veltrane
