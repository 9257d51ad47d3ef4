#include "reading/page_cleaning.h"

#include "regex/regex_object.h"

namespace veltrane {
namespace {

bool IsBlank(const Text& text) {
    return text.find_first_not_of(" \t\r\n") == Text::npos;
}

// The cut with the pattern's matches removed; the cut unchanged when the pattern does not
// compile.
Text Removed(const Text& cut, const Text& pattern) {
    RegexObject regex;
    if (!regex.Create(pattern, true, false, true) || !regex.Compiles())
        return cut;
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
    return !IsBlank(cut) && IsBlank(Removed(cut, pattern));
}

Text CleanCut(const Text& cut, const Text& patterns) {
    Text cleaned = cut;
    for (const Text& pattern : PatternLines(patterns)) {
        Text removed = Removed(cleaned, pattern);
        if (IsBlank(cleaned) || !IsBlank(removed))
            cleaned = std::move(removed);
    }
    return cleaned;
}

} // namespace veltrane
