/*
 * Stores the reading style and script choice as name/value text pairs in a SQLite table and turns
 * them back into a ReadingComfort. ChoicesOf flattens the struct into strings, writing numbers as
 * text that does not depend on the locale. ComfortOf rebuilds the struct, taking 0 or the default
 * for any absent or malformed value, and clamps the result through ClampedReadingStyle. Loading
 * opens the file read-only and returns defaults when it can't; saving writes every pair inside one
 * transaction.
 */
#include "reading/preferences/reading_comfort.h"

#include "store/comfort_file.h"
#include "store/sqlite_handle.h"

#include <charconv>
#include <map>
#include <system_error>

namespace veltrane {
namespace {

using Choices = std::map<std::string, std::string, std::less<>>;

// Written and read the same way in every locale (a desktop locale may take a comma for the point).
std::string RealText(double value) {
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    // to_chars gives the shortest text that reads back to the same double, so a save followed by a
    // load keeps 1.5 as 1.5; a failed conversion writes 0.
    return error == std::errc{} ? std::string(text, end) : "0";
}

double AsReal(const Choices& choices, std::string_view name) {
    const auto it = choices.find(name);
    if (it == choices.end())
        return 0;
    double value = 0;
    const std::string& text = it->second;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must parse: "1.5x" or an empty value gives 0, which for the spacings means
    // the view's default.
    return error == std::errc{} && end == text.data() + text.size() ? value : 0;
}

int AsInt(const Choices& choices, std::string_view name) {
    const double value = AsReal(choices, name);
    // Outside ±1e9, and for NaN, the result is 0, so the cast to int cannot overflow. Inside that
    // range the fraction is cut toward zero, so 2.9 gives 2.
    return value > -1e9 && value < 1e9 ? static_cast<int>(value) : 0;
}

Choices ChoicesOf(const ReadingComfort& comfort) {
    const ReadingStyle& style = comfort.style;
    return {
        {"font_family", style.fontFamily},
        {"line_spacing", RealText(style.lineSpacing)},
        {"paragraph_spacing_em", RealText(style.paragraphSpacingEm)},
        {"indent_characters", std::to_string(style.indentCharacters)},
        {"max_width_px", std::to_string(style.maxWidthPx)},
        {"side_margin_px", std::to_string(style.sideMarginPx)},
        {"theme", std::to_string(static_cast<int>(style.theme))},
        {"script", std::to_string(static_cast<int>(comfort.script))},
    };
}

ReadingComfort ComfortOf(const Choices& choices) {
    ReadingComfort comfort;
    ReadingStyle& style = comfort.style;
    if (const auto it = choices.find("font_family"); it != choices.end())
        style.fontFamily = it->second;
    style.lineSpacing = AsReal(choices, "line_spacing");
    style.paragraphSpacingEm = AsReal(choices, "paragraph_spacing_em");
    style.indentCharacters = AsInt(choices, "indent_characters");
    style.maxWidthPx = AsInt(choices, "max_width_px");
    style.sideMarginPx = AsInt(choices, "side_margin_px");
    const int theme = AsInt(choices, "theme");
    // An out-of-range number leaves the default theme rather than casting to an enum value with no
    // name.
    if (theme >= 0 && theme <= static_cast<int>(ReadingTheme::Night))
        style.theme = static_cast<ReadingTheme>(theme);
    const int script = AsInt(choices, "script");
    if (script >= 0 && script <= static_cast<int>(ScriptConversion::ToTraditional))
        comfort.script = static_cast<ScriptConversion>(script);
    // Clamping last brings any stored number, however far out of range, into the ranges the style
    // sheet expects.
    style = ClampedReadingStyle(style);
    return comfort;
}

} // namespace

ReadingComfort LoadReadingComfort(const std::string& databasePath) {
    // Read-only: a missing file fails to open, and is not created.
    SqliteConnection db;
    if (!OpenComfortFile(db, databasePath, ComfortAccess::Read).Ok())
        return {};
    Choices choices;
    SqliteStatement rows(db, "SELECT name, value FROM reading_choice");
    // If a name appears twice, emplace keeps the first value read.
    while (rows.Next())
        choices.emplace(std::string(rows.Utf8At(0)), std::string(rows.Utf8At(1)));
    return ComfortOf(choices);
}

bool SaveReadingComfort(const std::string& databasePath, const ReadingComfort& comfort) {
    SqliteConnection db;
    if (!OpenComfortFile(db, databasePath, ComfortAccess::Write).Ok())
        return false;
    // All rows go in under one transaction; an early return skips Commit, so a partial set is
    // never committed here.
    SqliteTransaction transaction(db);
    for (const auto& [name, value] : ChoicesOf(comfort)) {
        SqliteStatement write(db,
                              "INSERT OR REPLACE INTO reading_choice (name, value) VALUES (?, ?)");
        if (!write.BindUtf8(1, name) || !write.BindUtf8(2, value) || !write.Run())
            return false;
    }
    return transaction.Commit();
}

} // namespace veltrane
