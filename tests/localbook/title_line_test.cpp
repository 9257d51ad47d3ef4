// Lines of real books judged alone: every form of title readers' files use, and the prose, dates,
// scores and dialogue that a split on "第" alone would take for titles.

#include "localbook/title_line.h"

#include <gtest/gtest.h>

namespace veltrane::localbook {
namespace {

// `title` says whether the score must reach kTitleThreshold; `number` is checked only for titles.
struct LineCase {
    const char* line;
    bool title;
    long long number; // -1: no number expected
};

class TitleLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(TitleLineTest, ScoresTheLine) {
    const LineCase& c = GetParam();
    const TitleLine found = ScoreTitleLine(c.line);
    // A line counts as a title purely by score, so a change in scoring weights can flip any case
    // here.
    EXPECT_EQ(found.score >= kTitleThreshold, c.title) << c.line << " scored " << found.score;
    // Cases with -1, including every NotTitles case, skip the number check.
    if (c.title && c.number >= 0) {
        ASSERT_TRUE(found.number.has_value()) << c.line;
        EXPECT_EQ(*found.number, c.number) << c.line;
    }
}

// Numbers come out the same from Arabic, full-width, Chinese and financial numerals: 第０１２章 gives
// 12, 第贰拾叁章 gives 23, and 〇 counts as zero, so 一〇二 gives 102. When a volume and a chapter share a
// line, the chapter's number is the one expected, as 3 in 第一卷 潜龙 第三章 出山.
INSTANTIATE_TEST_SUITE_P(
    Titles, TitleLineTest,
    testing::Values(LineCase{"第一章 风起", true, 1}, LineCase{"第1章", true, 1},
                    LineCase{"第０１２章　归来", true, 12},
                    LineCase{"　　第十二回 大闹天宫", true, 12},
                    LineCase{"第一百二十回", true, 120}, LineCase{"第两百章 决战", true, 200},
                    LineCase{"第壹章 开端", true, 1}, LineCase{"第贰拾叁章", true, 23},
                    LineCase{"第一〇二章 雨夜", true, 102}, LineCase{"第一千零一节", true, 1001},
                    LineCase{"第三卷 北上", true, 3}, LineCase{"第五集", true, 5},
                    LineCase{"第二部 风云", true, 2}, LineCase{"第七篇", true, 7},
                    LineCase{"第一卷 潜龙 第三章 出山", true, 3}, LineCase{"第二卷第一章", true, 1},
                    LineCase{"序章", true, -1}, LineCase{"楔子", true, -1},
                    LineCase{"引子：旧事", true, -1}, LineCase{"前言", true, -1},
                    LineCase{"尾声", true, -1}, LineCase{"后记", true, -1},
                    LineCase{"番外 第一章", true, 1}, LineCase{"番外之重逢", true, -1},
                    LineCase{"外传 少年游", true, -1}, LineCase{"完本感言", true, -1},
                    LineCase{"Chapter 12", true, 12}, LineCase{"CHAPTER 3: The Road", true, 3},
                    LineCase{"chapter.001", true, 1}, LineCase{"001", true, 1},
                    LineCase{"12、夜行", true, 12}, LineCase{"3. 重逢", true, 3}));

// Lines that start like titles but are prose, dialogue, scores, dates, decimals or percentages;
// words that begin with 序, 后 or 前 but go on as sentences; empty and blank lines; and a chapter
// line that runs far too long to be a title.
INSTANTIATE_TEST_SUITE_P(
    NotTitles, TitleLineTest,
    testing::Values(
        LineCase{"第二天早上，他起床了。", false, -1}, LineCase{"第一次见面的时候", false, -1},
        LineCase{"第一章的内容我已经看过了。", false, -1},
        LineCase{"“第三章写得真好，”她说。", false, -1}, LineCase{"“第五章！”", false, -1},
        LineCase{"比分3:2", false, -1}, LineCase{"3:2", false, -1}, LineCase{"1-0", false, -1},
        LineCase{"2023年5月1日", false, -1}, LineCase{"2023.5.1", false, -1},
        LineCase{"12月3日 晴", false, -1}, LineCase{"1.5", false, -1}, LineCase{"80%", false, -1},
        LineCase{"序幕拉开了，众人落座。", false, -1}, LineCase{"后记得他说过的话", false, -1},
        LineCase{"前言不搭后语", false, -1}, LineCase{"", false, -1}, LineCase{"　　", false, -1},
        LineCase{"第一章 这一行长得不像标题因为它一直写下去写了很多很多很多很多很多的字还"
                 "没有停下来直到超过五十个字为止呢",
                 false, -1},
        LineCase{"Chapter and verse", false, -1}, LineCase{"12345 号房间", false, -1}));

TEST(TrimmedLine, DropsAsciiFullWidthAndNoBreakSpaces) {
    // Ideographic spaces, ASCII spaces and tabs, no-break spaces and \r are trimmed from both
    // ends; a line of only ideographic spaces trims to empty.
    EXPECT_EQ(TrimmedLine("\xE3\x80\x80 \t第一章\xC2\xA0\r"), "第一章");
    EXPECT_EQ(TrimmedLine("\xE3\x80\x80"), "");
}

} // namespace
} // namespace veltrane::localbook
