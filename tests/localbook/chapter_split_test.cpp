// Whole texts cut into chapters: the judgement that needs neighbours (numbering, dialogue,
// volume lines), the reader's own pattern, and the size rules that never drop text.

#include "localbook/chapter_split.h"
#include "localbook/title_pattern.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltrane::localbook {
namespace {

// Chapter titles in split order, for comparing whole splits at once.
std::vector<std::string> Titles(const SplitResult& result) {
    std::vector<std::string> titles;
    for (const SplitChapter& c : result.chapters)
        titles.push_back(c.title);
    return titles;
}

// Ends every paragraph with "\n", so parts can be compared with, or joined back into, the source
// text.
std::string Joined(const Paragraphs& paragraphs) {
    std::string out;
    for (std::string_view p : paragraphs)
        out += std::string(p) + "\n";
    return out;
}

using Strings = std::vector<std::string>;

TEST(SplitChapters, FrontMatterTitlesAndBodies) {
    const std::string text =
        "书名：测试\n作者：某人\n\n第一章 开始\n　　正文一。\n\n第二章 继续\n正文二。\n";
    const SplitResult result = SplitChapters(text, nullptr);
    EXPECT_TRUE(result.titlesFound);
    EXPECT_EQ(Titles(result), (Strings{"卷首", "第一章 开始", "第二章 继续"}));
    EXPECT_EQ(Joined(result.chapters[0].paragraphs), "书名：测试\n作者：某人\n");
    EXPECT_EQ(Joined(result.chapters[1].paragraphs), "正文一。\n");
    // "书名：测试" and "作者：某人" are 5 characters each, giving 10; line ends are not counted. "正文一。"
    // gives 4.
    EXPECT_EQ(result.chapters[0].chars, 10u);
    EXPECT_EQ(result.chapters[1].chars, 4u);
}

// A "第3章" quoted in the middle of chapter 57 breaks the run and stays prose; so does a bare
// number that does not continue one.
TEST(SplitChapters, NumberingOutOfSequenceStaysProse) {
    // Builds 第56章, 第57章 and then 第3章 followed by a bare 7, and then 第58章: neither the 3 nor the 7
    // continues the run from 57.
    std::string text;
    for (int n = 56; n <= 58; ++n) {
        text += "第" + std::to_string(n) + "章 标题\n正文。\n";
        if (n == 57)
            text += "第3章\n7\n";
    }
    EXPECT_EQ(Titles(SplitChapters(text, nullptr)),
              (Strings{"第56章 标题", "第57章 标题", "第58章 标题"}));
}

TEST(SplitChapters, BareNumbersCountWhereTheRunGoesOn) {
    // 2020 does not follow 002, so it stays in 002's body; 003 does follow and starts a chapter.
    const std::string text = "001\n甲。\n002\n乙。\n2020\n丙。\n003\n丁。\n";
    EXPECT_EQ(Titles(SplitChapters(text, nullptr)), (Strings{"001", "002", "003"}));
}

TEST(SplitChapters, TitleLikeLineInsideDialogueStaysProse) {
    // The lone "第二章" comes after an opening “ whose closing ” has not yet appeared, so it is read
    // as part of the dialogue.
    const std::string text =
        "第一章 起\n他说：“听着，\n第二章\n后面的事你都知道了。”\n第二章 承\n正文。\n";
    EXPECT_EQ(Titles(SplitChapters(text, nullptr)), (Strings{"第一章 起", "第二章 承"}));
}

TEST(SplitChapters, VolumeLineJoinsTheChapterUnderIt) {
    // Each volume line is joined by a space to the chapter title under it, across the blank line;
    // "番外 第一章" is taken as one title of its own.
    const std::string text =
        "第一卷 潜龙\n\n第一章 出山\n正文。\n第二卷 飞龙\n第一章 下山\n正文。\n番外 第一章\n外。\n";
    EXPECT_EQ(Titles(SplitChapters(text, nullptr)),
              (Strings{"第一卷 潜龙 第一章 出山", "第二卷 飞龙 第一章 下山", "番外 第一章"}));
}

TEST(SplitChapters, ReadersPatternDecidesAlone) {
    std::string error;
    const std::optional<TitlePattern> pattern = TitlePattern::Compile("^卷[0-9]+$", error);
    ASSERT_TRUE(pattern) << error;
    // With a pattern given, only lines that match it are titles: "第一章 不算" stays in 卷1's body.
    const std::string text = "卷1\n甲。\n第一章 不算\n乙。\n卷2\n丙。\n";
    const SplitResult result = SplitChapters(text, &*pattern);
    EXPECT_EQ(Titles(result), (Strings{"卷1", "卷2"}));
    EXPECT_EQ(Joined(result.chapters[0].paragraphs), "甲。\n第一章 不算\n乙。\n");
}

TEST(SplitChapters, NoTitlesGivesPartsAtParagraphEnds) {
    std::string text;
    for (int i = 0; i < 500; ++i)
        text += std::string(20, 'a') + "一二三四五六七八九十" + "。\n"; // 31 characters
    const SplitResult result = SplitChapters(text, nullptr);
    EXPECT_FALSE(result.titlesFound);
    ASSERT_EQ(result.chapters.size(), 2u);
    EXPECT_EQ(result.chapters[0].title, "第1部分");
    EXPECT_EQ(result.chapters[1].title, "第2部分");
    EXPECT_EQ(CharCount(result.chapters[0].paragraphs), 322u * 31);
    EXPECT_EQ(result.chapters[0].paragraphs.size() + result.chapters[1].paragraphs.size(), 500u);
}

// A 300,000-character chapter is kept whole, cut into parts under its own title.
TEST(SplitChapters, LongChapterIsCutNeverDropped) {
    std::string body;
    // 13 + 86 + 1 = 100 characters a line, so 3000 lines make 300000 characters, cut into 30 parts
    // numbered （1） to （30）; with 第二章 that gives 31 chapters.
    for (int i = 0; i < 3000; ++i)
        body += std::string("这是很长的一章里的一段话，") + std::string(86, 'x') +
                "。\n"; // 100 characters
    const std::string text = "第一章 长\n" + body + "第二章 短\n短。\n";
    const SplitResult result = SplitChapters(text, nullptr);
    ASSERT_EQ(result.chapters.size(), 31u);
    EXPECT_EQ(result.chapters[0].title, "第一章 长（1）");
    EXPECT_EQ(result.chapters[29].title, "第一章 长（30）");
    EXPECT_EQ(result.chapters[30].title, "第二章 短");
    std::string joined;
    for (std::size_t k = 0; k < 30; ++k) {
        EXPECT_LE(CharCount(result.chapters[k].paragraphs), kPartChars);
        EXPECT_EQ(result.chapters[k].chars, CharCount(result.chapters[k].paragraphs));
        joined += Joined(result.chapters[k].paragraphs);
    }
    // The parts joined back give the body exactly, so nothing was dropped or reordered at the
    // cuts.
    EXPECT_EQ(joined, body);
}

TEST(SplitChapters, OneLineAndBlankTexts) {
    // A single line with no title becomes 第1部分; a text that is only "第一章" is both the title and
    // its one paragraph; blank lines and full-width spaces alone give no chapters.
    EXPECT_EQ(Titles(SplitChapters("只有一行字", nullptr)), (Strings{"第1部分"}));
    EXPECT_EQ(Titles(SplitChapters("第一章", nullptr)), (Strings{"第一章"}));
    EXPECT_EQ(Joined(SplitChapters("第一章", nullptr).chapters[0].paragraphs), "第一章\n");
    EXPECT_TRUE(SplitChapters("\n\n　　\n", nullptr).chapters.empty());
}

} // namespace
} // namespace veltrane::localbook
