/*
 * Turns a ReadingStyle into a CSS style sheet for the chapter page and keeps every style value
 * inside the ranges that sheet relies on. ReadingStyleSheet clamps its input first, then emits
 * only the rules whose values differ from the defaults, so a default day style yields an empty
 * sheet. The theme colours come from two switch functions. Text typed by the reader reaches the
 * sheet only through CssString.
 */
#include "reading/preferences/reading_style.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace veltrane {
namespace {

std::string Number(double value) {
    char text[32];
    // Two decimals with trailing zeros dropped: 1.50 gives "1.5", 2.00 gives "2", and 0 gives "0".
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string out(text);
    while (out.back() == '0')
        out.pop_back();
    if (out.back() == '.')
        out.pop_back();
    return out;
}

// A CSS string: quotes and backslashes escaped, control characters and anything that could close
// a style element written as hexadecimal escapes.
std::string CssString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\' || c == '<' || c == '>' || byte < 0x20 || byte == 0x7F) {
            char escape[8];
            // The space after the hex digits ends the escape, so a following letter or digit is
            // not read as part of it; a tab becomes "\9 ".
            std::snprintf(escape, sizeof escape, "\\%X ", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

double Finite(double value) {
    // NaN and infinity become 0, since std::clamp would pass NaN through unchanged.
    return std::isfinite(value) ? value : 0;
}

} // namespace

ReadingStyle ClampedReadingStyle(ReadingStyle style) {
    style.lineSpacing = Finite(style.lineSpacing);
    // 0 is kept as the view's default; any other value is pulled into 1 to 3, so 0.5 becomes 1.0.
    if (style.lineSpacing != 0)
        style.lineSpacing = std::clamp(style.lineSpacing, 1.0, 3.0);
    style.paragraphSpacingEm = std::clamp(Finite(style.paragraphSpacingEm), 0.0, 3.0);
    // Any positive indent becomes 2 and anything else becomes 0, so both 1 and 5 give 2.
    style.indentCharacters = style.indentCharacters >= 1 ? 2 : 0;
    style.maxWidthPx = std::clamp(style.maxWidthPx, 0, 4000);
    // A nonzero width is at least 200: 50 becomes 200, 5000 becomes 4000, and 0 keeps the full
    // view width.
    if (style.maxWidthPx != 0)
        style.maxWidthPx = std::max(style.maxWidthPx, 200);
    style.sideMarginPx = std::clamp(style.sideMarginPx, 0, 400);
    if (style.fontFamily.size() > 200)
        style.fontFamily.resize(200);
    return style;
}

std::string ThemeBackground(ReadingTheme theme) {
    switch (theme) {
    case ReadingTheme::EyeCare:
        return "#C7EDCC";
    case ReadingTheme::Sepia:
        return "#F4ECD8";
    case ReadingTheme::Night:
        return "#1E1F22";
    case ReadingTheme::Day:
        break;
    }
    return {};
}

std::string ThemeForeground(ReadingTheme theme) {
    switch (theme) {
    case ReadingTheme::EyeCare:
        return "#1F2A1F";
    case ReadingTheme::Sepia:
        return "#5B4636";
    case ReadingTheme::Night:
        return "#C9CCD1";
    case ReadingTheme::Day:
        break;
    }
    return {};
}

std::string ReadingStyleSheet(const ReadingStyle& requested) {
    const ReadingStyle style = ClampedReadingStyle(requested);
    std::string body, text;
    if (!style.fontFamily.empty())
        text += "font-family: " + CssString(style.fontFamily) + ", sans-serif; ";
    if (style.lineSpacing != 0)
        text += "line-height: " + Number(style.lineSpacing) + "; ";
    if (style.maxWidthPx != 0)
        body += "max-width: " + std::to_string(style.maxWidthPx) + "px; margin: 0 auto; ";
    if (style.sideMarginPx != 0)
        body += "padding: 0 " + std::to_string(style.sideMarginPx) + "px; ";
    if (const std::string background = ThemeBackground(style.theme); !background.empty())
        body += "background: " + background +
                " !important; color: " + ThemeForeground(style.theme) + " !important; ";
    std::string sheet;
    if (!body.empty())
        sheet += "body { " + body + "}\n";
    // Non-day themes also paint html, so the area outside a narrowed body column takes the theme
    // colour too.
    if (style.theme != ReadingTheme::Day)
        sheet += "html { background: " + ThemeBackground(style.theme) + " !important; }\n";
    // The page's own scroll bar is drawn by the browser engine: it darkens with the scheme.
    if (style.theme == ReadingTheme::Night)
        sheet += ":root { color-scheme: dark; }\n";
    // The whole chapter sits inside one heading: its text takes the style, not a heading's bold.
    if (!text.empty())
        sheet += "body, h1, h2, h3, h4, h5, h6, p { " + text + "}\n";
    // Margin and indent are written together, so setting either one also writes the other, at 0
    // when it was left unset.
    if (style.paragraphSpacingEm != 0 || style.indentCharacters != 0)
        sheet += "p { margin: 0 0 " + Number(style.paragraphSpacingEm) +
                 "em 0; text-indent: " + std::to_string(style.indentCharacters) + "em; }\n";
    return sheet;
}

} // namespace veltrane
