#pragma once
// How the chapter page is set: type, spacing, the width of the text column and the theme's
// colours. It reaches the page as a style sheet the view applies over the chapter file, which
// keeps its own bytes; the font size and background chosen in the settings still work beneath it.

#include <string>

namespace veltrane {

enum class ReadingTheme {
    Day,     // 日间: the page as the settings' background colour makes it
    EyeCare, // 护眼: green
    Sepia,   // 羊皮纸
    Night,   // 夜间: the whole window dark
};

struct ReadingStyle {
    std::string fontFamily;        // UTF-8; "" keeps the view's default
    double lineSpacing = 0;        // 1.0 to 3.0; 0 keeps the view's default
    double paragraphSpacingEm = 0; // space after a paragraph, 0 to 3 em
    int indentCharacters = 0;      // first-line indent: 0 or 2
    int maxWidthPx = 0;            // the text column's widest; 0: as wide as the view
    int sideMarginPx = 0;          // 0 to 400
    ReadingTheme theme = ReadingTheme::Day;

    bool operator==(const ReadingStyle&) const = default;
};

// The style with every value brought into its range (a stored file may hold anything).
[[nodiscard]] ReadingStyle ClampedReadingStyle(ReadingStyle style);

// The style sheet for the chapter page; "" for the default style in the day theme. The font
// name is quoted as a CSS string, so no name can end the rule or the sheet.
[[nodiscard]] std::string ReadingStyleSheet(const ReadingStyle& style);

// The theme's page colours as CSS colours ("" for the day theme, which leaves them alone).
[[nodiscard]] std::string ThemeBackground(ReadingTheme theme);
[[nodiscard]] std::string ThemeForeground(ReadingTheme theme);

} // namespace veltrane
