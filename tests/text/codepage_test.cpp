#include "text/codepage.h"

#include <QString>
#include <gtest/gtest.h>

#include <cstdint>
#include <iconv.h>
#include <optional>
#include <string>
#include <vector>

namespace veltrane {
namespace {

const std::string kFffd = "\xEF\xBF\xBD"; // U+FFFD in UTF-8

struct Pair {
    std::string utf8;
    Text gb;
};

TEST(Codepage, ConvertsBothWays) {
    const std::vector<Pair> cases = {
        {"", ""},
        {"abc <a href=\"x\">1</a>\r\n", "abc <a href=\"x\">1</a>\r\n"},
        {"中文", "\xD6\xD0\xCE\xC4"},
        {"\xE3\x80\x80", "\xA1\xA1"}, // the ideographic space
        {"€", "\xA2\xE3"},
        {"ā", "\xA8\xA1"},
        {"\xC2\x80", "\x81\x30\x81\x30"},         // four-byte form inside the BMP
        {"\xF0\x9F\x98\x80", "\x94\x39\xFC\x36"}, // U+1F600, beyond the BMP
        {"\xF0\xA0\x80\x80", "\x95\x32\x82\x36"}, // U+20000
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToGb18030(c.utf8), c.gb) << c.utf8;
        EXPECT_EQ(Gb18030ToUtf8(c.gb), c.utf8) << c.utf8;
    }
    EXPECT_EQ(Gb("书库信息"), Utf8ToGb18030("书库信息"));
}

TEST(Codepage, InvalidGb18030BecomesReplacementAndTheRestIsKept) {
    const std::vector<std::pair<Text, std::string>> cases = {
        {"a\x80"
         "b",
         "a" + kFffd + "b"},
        {"a\xFF"
         "b",
         "a" + kFffd + "b"},
        // A lead byte followed by a byte that cannot trail it: the lead byte alone is dropped.
        {"\x81 x", kFffd + " x"},
        {"\xD6\xD0\x81<b>", "中" + kFffd + "<b>"},
        // Cut off at the end.
        {"ab\x81", "ab" + kFffd},
        {"a\x81\x30", "a" + kFffd + "0"},
        // Well formed but beyond U+10FFFF: one replacement for the four bytes.
        {"a\x84\x31\xA5\x30"
         "b",
         "a" + kFffd + "b"},
    };
    for (const auto& [gb, utf8] : cases)
        EXPECT_EQ(Gb18030ToUtf8(gb), utf8);
}

TEST(Codepage, InvalidUtf8BecomesQuestionMarkAndTheRestIsKept) {
    const std::vector<std::pair<std::string, Text>> cases = {
        {"a\xFF"
         "b",
         "a?b"},
        {"\xE4\xB8", "?"},                // "中" cut off at the end: one mark
        {"\xE4\xB8x", "?x"},              // ... and in the middle
        {"\xED\xA0\x80", "???"},          // an encoded surrogate
        {"\xC0\xAF", "??"},               // an overlong slash
        {"\x80\xD6\xD0", "???"},          // GB18030 bytes taken for UTF-8
        {"x\xF4\x90\x80\x80y", "x????y"}, // beyond U+10FFFF
    };
    for (const auto& [utf8, gb] : cases)
        EXPECT_EQ(Utf8ToGb18030(utf8), gb);
}

TEST(Codepage, LongTextsSurviveInvalidBytesAndBufferBoundaries) {
    // Far larger than the converter's working buffer, with a broken byte early on.
    std::string utf8;
    for (int i = 0; i < 40000; ++i)
        utf8 += "第" + std::to_string(i) + "章";
    Text gb = Utf8ToGb18030(utf8);
    ASSERT_EQ(Gb18030ToUtf8(gb), utf8);
    gb.insert(10, "\xFF");
    const std::string back = Gb18030ToUtf8(gb);
    EXPECT_EQ(back.size(), utf8.size() + kFffd.size());
    EXPECT_EQ(back.substr(back.size() - 1000), utf8.substr(utf8.size() - 1000));
}

TEST(Codepage, QtStringsCarryTheSameCharacters) {
    const Text gb = Gb("第1章 风起\xF0\x9F\x98\x80");
    const QString s = TextToQString(gb);
    EXPECT_EQ(s, QString::fromUtf8("第1章 风起\xF0\x9F\x98\x80"));
    EXPECT_EQ(QStringToText(s), gb);
    EXPECT_TRUE(TextToQString("").isEmpty());
    // A long text with every kind of character, and bytes that are none.
    Text mixed;
    while (mixed.size() < 300'000)
        mixed += gb + "\x81\x30\x81\x30\xFE\x52\x81<\x80\xFF\x81\x30";
    const std::string utf8 = Gb18030ToUtf8(mixed);
    EXPECT_EQ(TextToQString(mixed), QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
    EXPECT_EQ(TextToQString("a\x80"
                            "b"),
              QString::fromUtf8("a\xEF\xBF\xBD"
                                "b"));
}

TEST(Codepage, ConvertsDeclaredCharsets) {
    Text out = "untouched";
    ASSERT_TRUE(ConvertToGb18030("\xE4\xB8\xAD", "UTF-8", out));
    EXPECT_EQ(out, "\xD6\xD0");
    ASSERT_TRUE(ConvertToGb18030("\xA4\xA4", " \"big5\" ", out)); // 中 in Big5
    EXPECT_EQ(out, "\xD6\xD0");
    ASSERT_TRUE(ConvertToGb18030("\x93x\x94", "iso-8859-1", out)); // Windows quotes
    EXPECT_EQ(out, Gb("\xE2\x80\x9Cx\xE2\x80\x9D"));
    ASSERT_TRUE(ConvertToGb18030("\xD6\xD0", "gb2312", out));
    EXPECT_EQ(out, "\xD6\xD0");
    ASSERT_TRUE(ConvertToGb18030("a\xFF"
                                 "b",
                                 "utf-8", out));
    EXPECT_EQ(out, "a" + Gb(kFffd) + "b");

    out = "untouched";
    for (const std::string label : {"x-no-such-charset", "", "utf-8//TRANSLIT", "utf-8,latin1"})
        EXPECT_FALSE(ConvertToGb18030("abc", label, out)) << label;
    EXPECT_EQ(out, "untouched");
}

// iconv on its own, for one character: what the conversions must agree with.
std::optional<std::string> Iconv(const char* to, const char* from, std::string in) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    char buffer[32];
    char* src = in.data();
    size_t srcLeft = in.size();
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1) || srcLeft != 0)
        return std::nullopt;
    return std::string(buffer, dst);
}

std::string Utf8Of(uint32_t cp) {
    const char32_t c = cp;
    return QString::fromUcs4(&c, 1).toStdString();
}

// The conversions use tables filled from iconv; every two-byte sequence and every code point of
// the BMP must come out as iconv converts it alone.
TEST(Codepage, AgreesWithIconvOnEveryTwoByteSequenceAndBmpCharacter) {
    int checked = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            const std::string gb{char(lead), char(trail)};
            const std::optional<std::string> expected = Iconv("UTF-8", "GB18030", gb);
            const std::string ours = Gb18030ToUtf8("<" + gb + ">");
            if (expected) {
                ASSERT_EQ(ours, "<" + *expected + ">") << std::hex << lead << " " << trail;
                // Back as iconv writes it: FE51 to FE91 stand for characters beyond the BMP.
                ASSERT_EQ(Utf8ToGb18030(*expected), Iconv("GB18030", "UTF-8", *expected))
                    << std::hex << lead << " " << trail;
                ++checked;
            } else {
                ASSERT_EQ(ours.substr(0, 4), "<" + kFffd) << std::hex << lead << " " << trail;
                ASSERT_EQ(ours.back(), '>');
            }
        }
    }
    EXPECT_GT(checked, 20000);
    for (uint32_t cp = 0x80; cp <= 0xFFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        const std::string utf8 = Utf8Of(cp);
        const std::optional<std::string> expected = Iconv("GB18030", "UTF-8", utf8);
        ASSERT_EQ(Utf8ToGb18030(utf8), expected.value_or("?")) << std::hex << cp;
        if (expected) {
            ASSERT_EQ(Gb18030ToUtf8(*expected), utf8) << std::hex << cp;
        }
    }
    for (const uint32_t cp : {0x10000u, 0x1F600u, 0x20000u, 0x10FFFFu}) {
        const std::string utf8 = Utf8Of(cp);
        ASSERT_EQ(Utf8ToGb18030(utf8), Iconv("GB18030", "UTF-8", utf8).value_or("-"));
        EXPECT_EQ(Gb18030ToUtf8(Utf8ToGb18030(utf8)), utf8);
    }
}

} // namespace
} // namespace veltrane
