// The chapter cut into the sentences the voice speaks, each a range of the displayed text.

#include "speech/sentence_split.h"

#include <gtest/gtest.h>

namespace veltrane::test {
namespace {

// One table row: a label shown through SCOPED_TRACE, the chapter text as UTF-8, and the sentences
// expected in order. An empty list means the text must yield no sentence at all.
struct SplitCase {
    const char* name;
    const char* text;
    std::vector<const char*> sentences;
};

// Goes through chapter.Sentence(i) for every index, so the check covers both the spans and the way
// Sentence reads them back. Each result becomes a std::string so EXPECT_EQ can compare it with
// plain literals and print the difference.
std::vector<std::string> Texts(const SpokenChapter& chapter) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < chapter.sentences.size(); ++i)
        texts.push_back(chapter.Sentence(i).toStdString());
    return texts;
}

TEST(SentenceSplit, CutsAtSentenceEnds) {
    const SplitCase cases[] = {
        {"title first, then the body's sentences",
         "第一章 风起\n他来了。她走了！谁呢？",
         {"第一章 风起", "他来了。", "她走了！", "谁呢？"}},
        {"closing quotes stay with their sentence",
         "他说：“走吧。”她笑了。",
         {"他说：“走吧。”", "她笑了。"}},
        {"runs of marks stay together", "真的吗？！……好吧。", {"真的吗？！……", "好吧。"}},
        {"western stops end only before a space",
         "It costs 3.5 yuan. See www.example.com now",
         {"It costs 3.5 yuan.", "See www.example.com now"}},
        {"symbol-only lines are no sentences",
         "开始。\n＊＊＊\n……\n——\n结束。",
         {"开始。", "结束。"}},
        {"a symbol-only piece after a sentence is left out", "好。……！", {"好。……！"}},
        {"indents and ideographic spaces are trimmed", "\u3000\u3000他来了。  \n  ", {"他来了。"}},
        {"no text, no sentence", "", {}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case is chapter 0. The first line of the text is taken as the title sentence, as
        // the first case shows.
        const SpokenChapter chapter = MakeSpokenChapter(0, QString::fromUtf8(c.text));
        std::vector<std::string> expected(c.sentences.begin(), c.sentences.end());
        EXPECT_EQ(Texts(chapter), expected);
    }
}

TEST(SentenceSplit, RangesPointIntoTheDisplayedText) {
    // A title, an indented line holding two sentences, a symbol-only line, and a last sentence.
    // That gives four spans: 标题, 甲说：“好。”, 乙笑了。 and 丙走了？. The symbol-only line gets no span.
    const QString text = QStringLiteral("标题\n\u3000\u3000甲说：“好。”乙笑了。\n＊＊＊\n丙走了？");
    const std::vector<SentenceSpan> spans = SplitSentences(text);
    ASSERT_EQ(spans.size(), 4u);
    EXPECT_EQ(spans[0], (SentenceSpan{0, 2}));
    EXPECT_EQ(text.mid(spans[1].start, spans[1].length), QStringLiteral("甲说：“好。”"));
    EXPECT_EQ(text.mid(spans[3].start, spans[3].length), QStringLiteral("丙走了？"));
    // Spans must ascend and never overlap. GE rather than EQ allows for the gaps left by trimmed
    // indents, line breaks and skipped symbol lines.
    for (std::size_t i = 1; i < spans.size(); ++i)
        EXPECT_GE(spans[i].start, spans[i - 1].start + spans[i - 1].length);
}

TEST(SentenceSplit, ALongSentenceWithoutEndIsCutAtACommaWithinTheLimit) {
    QString text;
    // The piece 他走过长街， is six UTF-16 units ending in the fullwidth comma U+FF0C. It repeats until
    // the text is at least three limits long, so no single span could hold it and at least three
    // cuts are needed.
    while (text.size() < 3 * kMaxSentenceLength)
        text += QStringLiteral("他走过长街，");
    const std::vector<SentenceSpan> spans = SplitSentences(text);
    ASSERT_GE(spans.size(), 3u);
    int covered = 0;
    for (const SentenceSpan& s : spans) {
        EXPECT_LE(s.length, kMaxSentenceLength);
        EXPECT_EQ(text.at(s.start + s.length - 1), QChar(0xFF0C)) << "cut at a comma";
        covered += s.length;
    }
    // The lengths add up to the whole text, so the cuts leave no unit out. There is nothing here
    // to trim.
    EXPECT_EQ(covered, text.size());
}

TEST(SentenceSplit, ACutNeverSplitsASurrogatePair) {
    // U+20000 (a CJK extension B character) is two UTF-16 units.
    QString text;
    // The text is made only of two-unit characters and is at least twice the limit long, so the
    // cut must land inside the run. A span ending on a high surrogate would have split a pair.
    while (text.size() < 2 * kMaxSentenceLength)
        text += QString::fromUcs4(U"\U00020000");
    for (const SentenceSpan& s : SplitSentences(text))
        EXPECT_FALSE(text.at(s.start + s.length - 1).isHighSurrogate());
}

} // namespace
} // namespace veltrane::test
