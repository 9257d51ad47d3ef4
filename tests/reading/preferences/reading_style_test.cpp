/*
 * Checks ReadingStyleSheet, which turns a ReadingStyle into CSS text, and ClampedReadingStyle,
 * which pulls stored values into range. The default day style yields an empty sheet, and each
 * choice that is set yields its own declaration. A font name is escaped so that it stays inside
 * its quoted string.
 */
#include "reading/preferences/reading_style.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace veltrane {
namespace {

// True when part occurs anywhere in sheet.
bool Has(const std::string& sheet, const std::string& part) {
    return sheet.find(part) != std::string::npos;
}

TEST(ReadingStyle, TheDefaultDayStyleAddsNothing) {
    EXPECT_EQ(ReadingStyleSheet({}), "");
}

TEST(ReadingStyle, EachChoiceReachesTheSheet) {
    ReadingStyle style;
    style.fontFamily = "Noto Serif CJK SC";
    style.lineSpacing = 1.8;
    style.paragraphSpacingEm = 0.5;
    style.indentCharacters = 2;
    style.maxWidthPx = 720;
    style.sideMarginPx = 24;
    style.theme = ReadingTheme::Night;
    const std::string sheet = ReadingStyleSheet(style);
    EXPECT_TRUE(Has(sheet, "font-family: \"Noto Serif CJK SC\", sans-serif;")) << sheet;
    EXPECT_TRUE(Has(sheet, "line-height: 1.8;")) << sheet;
    // Paragraph spacing and indent share one declaration, and an indent of 2 characters becomes
    // 2em.
    EXPECT_TRUE(Has(sheet, "margin: 0 0 0.5em 0; text-indent: 2em;")) << sheet;
    EXPECT_TRUE(Has(sheet, "max-width: 720px; margin: 0 auto;")) << sheet;
    EXPECT_TRUE(Has(sheet, "padding: 0 24px;")) << sheet;
    EXPECT_TRUE(Has(sheet, "background: #1E1F22 !important; color: #C9CCD1 !important;")) << sheet;
}

TEST(ReadingStyle, StoredNonsenseIsBroughtIntoRange) {
    ReadingStyle style;
    style.lineSpacing = 9;
    style.paragraphSpacingEm = -1;
    style.indentCharacters = 7;
    style.maxWidthPx = 50;
    style.sideMarginPx = 100000;
    const ReadingStyle clamped = ClampedReadingStyle(style);
    // Each value is held to its own bounds: 9 becomes 3.0, -1 becomes 0, 7 becomes 2, 50 becomes
    // 200 and 100000 becomes 400.
    EXPECT_EQ(clamped.lineSpacing, 3.0);
    EXPECT_EQ(clamped.paragraphSpacingEm, 0.0);
    EXPECT_EQ(clamped.indentCharacters, 2);
    EXPECT_EQ(clamped.maxWidthPx, 200);
    EXPECT_EQ(clamped.sideMarginPx, 400);
    style.lineSpacing = std::numeric_limits<double>::quiet_NaN();
    style.paragraphSpacingEm = std::numeric_limits<double>::infinity();
    // Not-a-number and infinity both come out as 0 rather than reaching a bound.
    EXPECT_EQ(ClampedReadingStyle(style).lineSpacing, 0.0);
    EXPECT_EQ(ClampedReadingStyle(style).paragraphSpacingEm, 0.0);
}

TEST(ReadingStyle, AFontNameCannotBreakOutOfItsString) {
    ReadingStyle style;
    style.fontFamily = "A\"; } body { display: none } </style><script>x()</script>\\\n";
    const std::string sheet = ReadingStyleSheet(style);
    EXPECT_FALSE(Has(sheet, "</style>")) << sheet;
    EXPECT_FALSE(Has(sheet, "\"; }")) << sheet;
    EXPECT_FALSE(Has(sheet, "\n\"")) << sheet;
    // The quote becomes \22 and the angle brackets become \3C and \3E, each followed by a space
    // that ends the escape, so no closing tag and no unquoted text survives.
    EXPECT_TRUE(Has(sheet, "font-family: \"A\\22 ; } body { display: none } \\3C /style\\3E "))
        << sheet;
}

} // namespace
} // namespace veltrane
