/*
 * Checks how SplitIntoParts groups paragraphs into parts of at most kPartChars characters:
 * paragraphs stay whole when they fit, a long one is cut at a sentence end when it has one, and
 * otherwise only between UTF-8 characters, with the joined parts always equal to the input.
 */
#include "localbook/part_split.h"

#include <gtest/gtest.h>

#include <string>

namespace veltrane::localbook {
namespace {

// Concatenates every piece in order; equality with the input shows nothing was lost, added or
// reordered.
std::string Joined(const std::vector<Paragraphs>& parts) {
    std::string out;
    for (const Paragraphs& part : parts)
        for (std::string_view p : part)
            out += p;
    return out;
}

// A byte of the form 10xxxxxx continues a UTF-8 character, so a piece starting with one would
// begin mid-character.
bool ValidUtf8Start(std::string_view piece) {
    return piece.empty() || (static_cast<unsigned char>(piece[0]) & 0xC0) != 0x80;
}

// One paragraph of 25,000 characters with no sentence end: cut between characters, never
// inside one, into pieces no longer than a part, and nothing lost.
TEST(SplitIntoParts, GiantParagraphIsCutBetweenCharacters) {
    std::string giant;
    for (int i = 0; i < 25000; ++i)
        giant += i % 3 == 0 ? "字" : "a";
    const std::vector<Paragraphs> parts = SplitIntoParts({giant});
    ASSERT_EQ(parts.size(), 3u);
    for (const Paragraphs& part : parts) {
        EXPECT_LE(CharCount(part), kPartChars);
        for (std::string_view p : part) {
            EXPECT_TRUE(ValidUtf8Start(p));
            // Checks the byte just after the piece ends, so the cut did not split a character on
            // that side either; at the very end substr is empty and passes.
            EXPECT_TRUE(ValidUtf8Start(std::string_view(giant).substr(
                static_cast<std::size_t>(p.data() + p.size() - giant.data()))));
        }
    }
    EXPECT_EQ(Joined(parts), giant);
}

TEST(SplitIntoParts, PrefersASentenceEndInALongParagraph) {
    std::string paragraph = std::string(9000, 'a') + "。" + std::string(5000, 'b');
    const std::vector<Paragraphs> parts = SplitIntoParts({paragraph});
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_TRUE(parts[0].back().ends_with("。"));
    EXPECT_EQ(Joined(parts), paragraph);
}

TEST(SplitIntoParts, ParagraphsStayWhole) {
    const std::string a(6000, 'a'), b(6000, 'b'), c(3000, 'c');
    const std::vector<Paragraphs> parts = SplitIntoParts({a, b, c});
    // a and b together would exceed a part, so a stands alone, while b and c (9000 characters)
    // share the second.
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0], (Paragraphs{a}));
    EXPECT_EQ(parts[1], (Paragraphs{b, c}));
}

} // namespace
} // namespace veltrane::localbook
