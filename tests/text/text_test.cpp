#include "text/codepage.h"
#include "text/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace veltrane {
namespace {

// The GB18030 bytes of "中文" are D6 D0 CE C4; "文" alone is CE C4.
const Text kZhongWen = "\xD6\xD0\xCE\xC4";

struct FindCase {
    Text t;
    Text what;
    int start;
    bool ignoreCase;
    int expected;
};

TEST(TextFind, Table) {
    const std::vector<FindCase> cases = {
        {"abc", "c", 0, false, 3},
        {"abc", "c", -5, false, 3},
        {"abc", "c", 1, false, 3},
        {"abc", "a", 2, false, -1},
        {"abc", "bc", 2, false, 2},
        {"abc", "abcd", 1, false, -1},
        {"abc", "", 2, false, 1},
        {"abc", "", 3, false, 1},
        {"abc", "", 4, false, -1},
        {"", "", 1, false, -1},
        {"", "a", 1, false, -1},
        {"abc", "c", 4, false, -1},
        {"abcabc", "bc", 3, false, 5},
        // Only character starts are candidates: D0 CE straddles the two characters.
        {kZhongWen, "\xD0\xCE", 1, false, -1},
        {kZhongWen, "\xCE\xC4", 1, false, 3},
        // The trail byte of a two-byte character may look like an ASCII letter (B2 41 here).
        {"\xB2"
         "A"
         "A",
         "A", 1, false, 3},
        // A start inside a character makes its trail byte the first candidate.
        {kZhongWen, "\xD0\xCE", 2, false, 2},
        // A lead byte at the very end is still a candidate; the search ends after it.
        {"ab\x81", "\x81", 1, false, 3},
        {"a\x81", "b", 1, false, -1},
        {"Accept: x", "ACCEPT: ", 1, true, 1},
        {"Accept: x", "ACCEPT: ", 1, false, -1},
        // Only ASCII letters fold.
        {"\xC1\xC2", "\xE1\xE2", 1, true, -1},
        {"xABc", "abC", 1, true, 2},
        // The second byte of a two-byte character is no letter: B2 41 and B2 61 are two
        // different characters, also when letter case is ignored.
        {"x\xB2"
         "A",
         "\xB2"
         "a",
         1, true, -1},
        {"\xB2"
         "AA",
         "\xB2"
         "Aa",
         1, true, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextFind(c.t, c.what, c.start, c.ignoreCase), c.expected)
            << "find '" << c.what << "' in '" << c.t << "' from " << c.start
            << (c.ignoreCase ? " ignoring case" : "");
    }
}

TEST(TextFind, DefaultsStartAtOneAndCountCase) {
    EXPECT_EQ(TextFind("aXa", "X"), 2);
    EXPECT_EQ(TextFind("aXa", "x"), -1);
}

struct CutCase {
    const char* name;
    Text result;
    Text expected;
};

TEST(TextCuts, Table) {
    const std::vector<CutCase> cases = {
        {"Mid start 0", TextMid("abc", 0, 2), ""},
        {"Mid start 3 n 5", TextMid("abc", 3, 5), "c"},
        {"Mid start 4", TextMid("abc", 4, 1), ""},
        {"Mid n 0", TextMid("abc", 1, 0), ""},
        {"Mid n -1", TextMid("abc", 1, -1), ""},
        {"Mid inner", TextMid("abcdef", 2, 3), "bcd"},
        {"Mid splits a character", TextMid(kZhongWen, 2, 2), "\xD0\xCE"},
        {"Left 5", TextLeft("abc", 5), "abc"},
        {"Left 0", TextLeft("abc", 0), ""},
        {"Left -3", TextLeft("abc", -3), ""},
        {"Left 1 of a character", TextLeft(kZhongWen, 1), "\xD6"},
        {"Right 5", TextRight("abc", 5), "abc"},
        {"Right -1", TextRight("abc", -1), ""},
        {"Right 2", TextRight("abc", 2), "bc"},
        {"Delete 3,2", TextDeleteSpan("abcdef", 3, 2), "abef"},
        {"Delete 1,7", TextDeleteSpan("abcdef", 1, 7), ""},
        {"Delete 0,2", TextDeleteSpan("abcdef", 0, 2), "cdef"},
        {"Delete -4,2", TextDeleteSpan("abcdef", -4, 2), "cdef"},
        {"Delete 7,2", TextDeleteSpan("abcdef", 7, 2), "abcdef"},
        {"Delete 99,2", TextDeleteSpan("abcdef", 99, 2), "abcdef"},
        {"Delete n -1", TextDeleteSpan("abcdef", 2, -1), "abcdef"},
        {"Delete 6,5", TextDeleteSpan("abcdef", 6, 5), "abcde"},
        {"Delete from empty", TextDeleteSpan("", 1, 7), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.name;
}

TEST(TextCuts, ArgumentsStayUnchanged) {
    const Text t = "abcdef";
    (void)TextDeleteSpan(t, 1, 3);
    (void)TextReplaceAll(t, "b", "x");
    (void)TextUpper(t);
    EXPECT_EQ(t, "abcdef");
}

struct ReplaceCase {
    Text t;
    Text what;
    Text replacement;
    Text expected;
};

TEST(TextReplaceAll, Table) {
    const std::vector<ReplaceCase> cases = {
        {"axbxc", "x", "xx", "axxbxxc"},
        {"aaa", "aa", "b", "ba"},
        {"aaaa", "aa", "a", "aa"},
        {"", "a", "b", ""},
        {"abc", "", "x", "abc"},
        {"abc", "abc", "", ""},
        {"abc", "abcd", "x", "abc"},
        {"aXa", "x", "y", "aXa"},
        {"<br><br>", "<br>", "\n", "\n\n"},
        // D0 CE straddles "中文": not a match.
        {kZhongWen, "\xD0\xCE", "x", kZhongWen},
        {kZhongWen + "\xCE\xC4", "\xCE\xC4", "!", "\xD6\xD0!!"},
        // "A" as the trail byte of B2 41 is not a match; the one after it is.
        {"\xB2"
         "AA",
         "A", "z",
         "\xB2"
         "Az"},
        // A lead byte at the end is carried over as it is.
        {"a\x81", "a", "b", "b\x81"},
        {"xa\x81", "\x81", "b", "xab"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextReplaceAll(c.t, c.what, c.replacement), c.expected)
            << "'" << c.what << "' by '" << c.replacement << "' in '" << c.t << "'";
    }
}

TEST(TextCase, FoldsAsciiLettersOnly) {
    EXPECT_EQ(TextUpper("abz AZ 09"), "ABZ AZ 09");
    EXPECT_EQ(TextLower("ABZ az 09"), "abz az 09");
    // B2 61 / B2 41: a two-byte character whose second byte is a letter keeps both bytes.
    EXPECT_EQ(TextUpper("\xB2"
                        "a"
                        "a"),
              "\xB2"
              "aA");
    EXPECT_EQ(TextLower("\xB2"
                        "A"
                        "A"),
              "\xB2"
              "Aa");
    EXPECT_EQ(TextUpper(Gb("中文abc")), Gb("中文ABC"));
    EXPECT_EQ(TextLower(""), "");
}

TEST(TextToNumber, Table) {
    const std::vector<std::pair<Text, double>> cases = {
        {"", 0},    {"abc", 0},     {"8x", 8},   {" 81", 81}, {"\t\n 7", 7}, {"-12", -12},
        {"+3", 3},  {"2.5kg", 2.5}, {".5", 0.5}, {"3.", 3},   {"1e3", 1000}, {"1E+2x", 100},
        {"2e", 2},  {"2e-", 2},     {"-", 0},    {".", 0},    {"0x1A", 0},   {"inf", 0},
        {"nan", 0}, {"12 34", 12},  {"1,5", 1},  {"- 5", 0},  {"007", 7},    {"-0.25e1", -2.5},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(TextToNumber(text), expected) << "'" << text << "'";
}

TEST(NumberToText, Table) {
    EXPECT_EQ(NumberToText(0), "0");
    EXPECT_EQ(NumberToText(42), "42");
    EXPECT_EQ(NumberToText(-7), "-7");
    EXPECT_EQ(NumberToText(std::numeric_limits<long long>::min()), "-9223372036854775808");
}

TEST(RealToText, GeneralFormatWithThirteenDigits) {
    const std::vector<std::pair<double, Text>> cases = {
        {1, "1"},
        {2.5, "2.5"},
        {1e15, "1e+15"},
        {1e12, "1000000000000"},
        {1e13, "1e+13"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {-3.25, "-3.25"},
        {0, "0"},
        {1.0 / 3.0, "0.3333333333333"},
        {2.0 / 3.0, "0.6666666666667"},
        {123456789.0123456, "123456789.0123"},
    };
    for (const auto& [x, expected] : cases)
        EXPECT_EQ(RealToText(x), expected) << x;
}

TEST(TextBytes, FromBytesStopsAtZero) {
    EXPECT_EQ(TextFromBytes(std::string_view("abc\0def", 7)), "abc");
    EXPECT_EQ(TextFromBytes(std::string_view("\0abc", 4)), "");
    EXPECT_EQ(TextFromBytes(""), "");
    EXPECT_EQ(TextFromBytes(kZhongWen), kZhongWen);
    EXPECT_EQ(TextToBytes("abc"), "abc");
    EXPECT_EQ(TextToBytes(""), "");
    EXPECT_EQ(TextLength(kZhongWen), 4);
}

struct BetweenCase {
    Text t;
    Text opening;
    Text closing;
    Text expected;
};

TEST(TextBetween, Table) {
    const std::vector<BetweenCase> cases = {
        {"{Title}rest", "{", "}", "Title"},
        {"(a)(b)", "(", ")", "a"},
        {"xx()yy", "(", ")", ""},
        {"xx(ab", "(", ")", ""},
        {"xx)ab(cd", "(", ")", ""},
        {"xxab)yy", "(", ")", ""},
        {"xxab)yy", "((", ")", "xxab"},
        {"xxxab)yy", "(((", ")", "xxab"},
        {"xxxab", "(((", ")", ""},
        {"AB(x)", "ab(", ")", "B(x"},
        {"abc)", "", ")", "abc"},
        {"abc", "", ")", ""},
        {"a(bc)", "(", "", ""},
        {"", "(", ")", ""},
        {"", "", "", ""},
        // Markers longer than one byte, and the closing marker searched only after the opening.
        {"<h1>x</h1><h1>y</h1>", "<h1>", "</h1>", "x"},
        {"</h1><h1>x</h1>", "<h1>", "</h1>", "x"},
        {Gb("标题：第一章</h1>"), Gb("标题："), "</h1>", Gb("第一章")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextBetween(c.t, c.opening, c.closing), c.expected)
            << "'" << c.t << "' between '" << c.opening << "' and '" << c.closing << "'";
    }
}

} // namespace
} // namespace veltrane

namespace veltrane {
namespace {

// A byte of 0x80 or more that nothing can continue (here 0x81 before '<', ' ' or the end, and
// 0x80 or 0xFF, which start no character) is a character of its own: the marker right after it
// is found, and the characters after it keep their boundaries.
TEST(TextLoneLeadByte, StandsAloneInEveryPrimitive) {
    const Text page = "<div>" + Gb("正文") + "\x81</div>";
    struct Case {
        const char* what;
        Text got;
        Text expected;
    };
    const Case cases[] = {
        {"between", TextBetween(page, Gb("正文"), "</div>"), "\x81"},
        {"find after", NumberToText(TextFind("a\x81<b", "<")), "3"},
        {"find ignoring case", NumberToText(TextFind("\x81 X", " x", 1, true)), "2"},
        {"find the byte at the end", NumberToText(TextFind("ab\x81", "\x81")), "3"},
        {"find after 0xFF",
         NumberToText(TextFind("\xff"
                               "a",
                               "a")),
         "2"},
        {"find after 0x80",
         NumberToText(TextFind("\x80"
                               "a",
                               "a")),
         "2"},
        {"find in a character after it", NumberToText(TextFind("\x81\x7f\xD6\xD0", "\xD0")), "-1"},
        {"replace after", TextReplaceAll("\x81<b>", "<b>", "[b]"), "\x81[b]"},
        {"replace the byte", TextReplaceAll("a\x81", "\x81", "?"), "a?"},
        {"upper after 0xFF",
         TextUpper("\xff"
                   "a"),
         "\xff"
         "A"},
        {"lower after 0x80",
         TextLower("\x80"
                   "A"),
         "\x80"
         "a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;
}

// Valid text keeps its results: two- and four-byte characters, with trail bytes that look like
// ASCII ('@' to '~', and the digits of a four-byte character).
TEST(TextLoneLeadByte, ValidTextKeepsItsBoundaries) {
    const Text fourByte = "\x81\x30\x84\x38"; // U+00A9
    EXPECT_EQ(TextFind(fourByte + "0", "0"), 5);
    EXPECT_EQ(TextFind(fourByte, "0"), -1);
    EXPECT_EQ(TextFind("\x81\x40"
                       "@",
                       "@"),
              3);
    EXPECT_EQ(TextFind("\xB2"
                       "a"
                       "A",
                       "a", 1, true),
              3);
    EXPECT_EQ(TextUpper("\xB2"
                        "a"
                        "b"),
              "\xB2"
              "a"
              "B");
    EXPECT_EQ(TextReplaceAll("\x81\x30\x84\x38", "\x30", "x"), "\x81\x30\x84\x38");
}

} // namespace
} // namespace veltrane
