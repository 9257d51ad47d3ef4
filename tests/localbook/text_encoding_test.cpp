// Each encoding a reader's files come in, with and without a byte-order mark, and a file that
// mixes two: what is chosen, how sure, and that the text comes out whole.

#include "localbook/text_encoding.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace veltrane::localbook {
namespace {

// A simplified and a traditional passage long enough to tell GB18030 from Big5 by the bytes.
const std::string kSimplified =
    "第一章 出发\n他们说这是一个很好的地方，我们就在这里住下来吧。天已经黑了，"
    "大家都没有说话，只是看着远处的山。\n";
const std::string kTraditional =
    "第一章 出發\n他們說這是一個很好的地方，我們就在這裡住下來吧。天已經黑了，"
    "大家都沒有說話，只是看著遠處的山。\n";

std::string Encode(const std::string& utf8, const char* to) {
    iconv_t cd = iconv_open(to, "UTF-8");
    std::string out(utf8.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(utf8.data());
    size_t left = utf8.size();
    char* dst = out.data();
    size_t room = out.size();
    EXPECT_NE(iconv(cd, &src, &left, &dst, &room), static_cast<size_t>(-1)) << to;
    iconv_close(cd);
    out.resize(out.size() - room);
    return out;
}

struct EncodingCase {
    const char* name; // what DetectEncoding names
    const char* iconvName;
    std::string bom;
    const std::string* text;
};

TEST(DetectEncoding, EachEncodingWithAndWithoutItsMark) {
    const EncodingCase cases[] = {
        {"UTF-8", "UTF-8", "", &kSimplified},
        {"UTF-8", "UTF-8", "\xEF\xBB\xBF", &kSimplified},
        {"GB18030", "GB18030", "", &kSimplified},
        {"GB18030", "GB18030", std::string("\x84\x31\x95\x33", 4), &kSimplified},
        {"BIG5", "BIG5", "", &kTraditional},
        {"UTF-16LE", "UTF-16LE", "", &kSimplified},
        {"UTF-16LE", "UTF-16LE", "\xFF\xFE", &kSimplified},
        {"UTF-16BE", "UTF-16BE", "", &kSimplified},
        {"UTF-16BE", "UTF-16BE", "\xFE\xFF", &kSimplified},
    };
    for (const EncodingCase& c : cases) {
        const std::string bytes = c.bom + Encode(*c.text, c.iconvName);
        const DetectedEncoding found = DetectEncoding(bytes);
        SCOPED_TRACE(std::string(c.name) + (c.bom.empty() ? " without mark" : " with mark"));
        EXPECT_EQ(found.name, c.name);
        EXPECT_EQ(found.bomBytes, c.bom.size());
        EXPECT_GE(found.confidence, c.bom.empty() ? 0.5 : 1.0);
        EXPECT_LE(found.confidence, 1.0);
        std::size_t invalid = 99;
        EXPECT_EQ(DecodeToUtf8(bytes, found.name, found.bomBytes, &invalid), *c.text);
        EXPECT_EQ(invalid, 0u);
    }
}

// GBK lacks the four-byte characters of GB18030 (here U+20000 and a rare CJK letter): read as
// GBK they break the line they stand in; read as GB18030 the chapter keeps its end.
TEST(DetectEncoding, FourByteCharactersReadAsGb18030) {
    const std::string text = "第一章 \xF0\xA0\x80\x80\xE3\x90\x80 字\n结尾在此。\n";
    const std::string bytes = Encode(text, "GB18030");
    const DetectedEncoding found = DetectEncoding(bytes);
    EXPECT_EQ(found.name, "GB18030");
    EXPECT_EQ(DecodeToUtf8(bytes, found.name), text);
}

// A file that is mostly GB18030 with one paragraph pasted in UTF-8: GB18030 wins as the reading
// of most of it; the UTF-8 paragraph comes out as other characters, nothing is cut, the text
// after it is whole, and the confidence is below a clean file's.
TEST(DetectEncoding, MixedFileGoesToTheEncodingOfMostOfIt) {
    std::string gb;
    for (int i = 0; i < 20; ++i)
        gb += Encode(kSimplified, "GB18030");
    const std::string mixed = gb + "插入的一段，原是 UTF-8。\n" + Encode("结尾在此。\n", "GB18030");
    const DetectedEncoding found = DetectEncoding(mixed);
    EXPECT_EQ(found.name, "GB18030");
    EXPECT_LT(found.confidence, DetectEncoding(gb).confidence);
    const std::string text = DecodeToUtf8(mixed, found.name);
    EXPECT_TRUE(text.ends_with("结尾在此。\n"));
    EXPECT_EQ(text.find(kSimplified), 0u);
}

// And the other way round: UTF-8 with a stray GB18030 piece stays UTF-8, the piece replaced.
TEST(DetectEncoding, MostlyUtf8StaysUtf8) {
    std::string utf8;
    for (int i = 0; i < 20; ++i)
        utf8 += kSimplified;
    const std::string mixed = utf8 + Encode("乱码", "GB18030") + "结尾在此。\n";
    const DetectedEncoding found = DetectEncoding(mixed);
    EXPECT_EQ(found.name, "UTF-8");
    EXPECT_LT(found.confidence, 0.99);
    std::size_t invalid = 0;
    const std::string text = DecodeToUtf8(mixed, found.name, 0, &invalid);
    EXPECT_GT(invalid, 0u);
    EXPECT_TRUE(text.ends_with("结尾在此。\n"));
}

TEST(NormalizedEncodingName, AcceptsCommonSpellings) {
    EXPECT_EQ(NormalizedEncodingName("gbk").value_or(""), "GB18030");
    EXPECT_EQ(NormalizedEncodingName("utf8").value_or(""), "UTF-8");
    EXPECT_EQ(NormalizedEncodingName("Big-5").value_or(""), "BIG5");
    EXPECT_EQ(NormalizedEncodingName("utf_16le").value_or(""), "UTF-16LE");
    EXPECT_FALSE(NormalizedEncodingName("latin1").has_value());
}

TEST(InvalidBytes, CountsBrokenSequencesOnly) {
    EXPECT_EQ(InvalidUtf8Bytes("abc\xE4\xB8\xAD"), 0u);
    EXPECT_EQ(InvalidUtf8Bytes("\xE4\xB8"), 2u);
    EXPECT_EQ(InvalidGb18030Bytes("\xD6\xD0\x81\x30\x81\x30"), 0u);
    EXPECT_EQ(InvalidGb18030Bytes("\xD6"), 1u);
    EXPECT_EQ(InvalidBig5Bytes("\xA4\xA4\xA4\x40"), 0u);
    EXPECT_EQ(InvalidBig5Bytes("\xA4\x80"), 2u);
}

} // namespace
} // namespace veltrane::localbook
