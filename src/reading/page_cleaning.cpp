#include "reading/page_cleaning.h"

#include "regex/regex_object.h"

#include <optional>

namespace veltrane {
namespace {

bool IsBlank(const Text& text) {
    return text.find_first_not_of(" \t\r\n") == Text::npos;
}

// The cut with the pattern's matches removed; nothing when the pattern does not compile.
std::optional<Text> Removed(const Text& cut, const Text& pattern) {
    RegexObject regex;
    if (!regex.Create(pattern, true, false, true) || !regex.Compiles())
        return std::nullopt;
    return regex.Replace(cut, Text());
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
    const std::optional<Text> removed = Removed(cut, pattern);
    return removed && IsBlank(*removed);
}

// The cut is taken by value and changed in place: a chapter body may run to megabytes.
Text CleanCut(Text cut, const Text& patterns) {
    for (const Text& pattern : PatternLines(patterns)) {
        std::optional<Text> removed = Removed(cut, pattern);
        if (removed && (IsBlank(cut) || !IsBlank(*removed)))
            cut = std::move(*removed);
    }
    return cut;
}

} // namespace veltrane
