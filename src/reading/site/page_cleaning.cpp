#include "reading/site/page_cleaning.h"

#include "regex/regex_object.h"
#include "text/codepage.h"

#include <optional>
#include <string>
#include <string_view>

namespace veltrane {
namespace {

// Blanks are ASCII, so this reads a Text and its UTF-8 alike.
bool IsBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// What the pattern's matches leave of the cut, as UTF-8; nothing when the pattern does not
// compile or its run fails.
std::optional<std::string> Remainder(const Text& cut, const Text& pattern) {
    RegexObject regex;
    if (!regex.Create(pattern, true, false, true) || !regex.Compiles())
        return std::nullopt;
    return regex.Remainder(cut);
}

} // namespace

std::vector<Text> PatternLines(const Text& field, bool keepEmpty) {
    std::vector<Text> lines;
    std::size_t start = 0;
    while (start < field.size()) {
        const std::size_t end = field.find('\n', start);
        Text line = field.substr(start, end == Text::npos ? Text::npos : end - start);
        if (line.ends_with('\r'))
            line.pop_back();
        if (keepEmpty || !line.empty())
            lines.push_back(std::move(line));
        if (end == Text::npos)
            break;
        start = end + 1;
    }
    return lines;
}

bool RemovesEverything(const Text& cut, const Text& pattern) {
    if (IsBlank(cut))
        return false;
    const std::optional<std::string> left = Remainder(cut, pattern);
    return left && IsBlank(*left);
}

// The cut is taken by value and replaced pattern by pattern: a chapter body may run to megabytes,
// so the old cut goes before the new one is made from what its UTF-8 kept.
Text CleanCut(Text cut, const Text& patterns) {
    for (const Text& pattern : PatternLines(patterns)) {
        const std::optional<std::string> left = Remainder(cut, pattern);
        if (!left || (IsBlank(*left) && !IsBlank(cut)))
            continue;
        Text().swap(cut);
        cut = Utf8ToGb18030(*left);
    }
    return cut;
}

} // namespace veltrane
