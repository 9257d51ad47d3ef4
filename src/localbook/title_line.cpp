/*
 * Scores one line as a chapter title without looking at its neighbours. ScoreTitleLine trims the
 * line and rejects it cheaply when it is too long, then decodes it to code points. It tries
 * Ordinals, Special, ChapterWord and Numbered in that order, and keeps the kind and base score of
 * the first one that finds a kind. A bonus for short lines and the Penalty for prose-like ends and
 * quotes then settle the score.
 */
#include "localbook/title_line.h"

#include "localbook/chinese_numerals.h"

#include <array>

namespace veltrane::localbook {
namespace {

// With the threshold at 4, a strong line of up to 20 characters scores 7 and survives a penalty of
// 3; a weak one scores 5 and fails on any penalty of 2 or more.
constexpr int kStrong = 6;
constexpr int kWeak = 4;

bool IsSpace(char32_t c) {
    return c == U' ' || c == U'\t' || c == U'\r' || c == U'\u3000' || c == U'\u00A0' ||
           c == U'\uFEFF';
}

std::u32string Decoded(std::string_view s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        const CodePoint c = CodePointAt(s, i);
        out += c.value;
        i += c.length;
        // Stopping one character past kLongestTitle is enough for the caller to see the line is
        // too long.
        if (out.size() > kLongestTitle)
            break;
    }
    return out;
}

bool IsSeparator(char32_t c) {
    return IsSpace(c) ||
           std::u32string_view(U"：:·.、-—_（(《「【[").find(c) != std::u32string_view::npos;
}

// The numeral run starting at `at`, and where it ends.
std::pair<std::optional<long long>, std::size_t> NumeralAt(std::u32string_view s, std::size_t at) {
    std::size_t end = at;
    while (end < s.size() && IsNumeralChar(s[end]))
        ++end;
    return {NumeralValue(s.substr(at, end - at)), end};
}

// 第N<unit> at `at`: the number, the unit and where it ends.
struct Ordinal {
    long long number = 0;
    char32_t unit = 0;
    std::size_t end = 0;
};
// Spaces may sit around the numeral: 第 十二 章 gives the value of 十二, unit 章, and its end just past
// 章.
std::optional<Ordinal> OrdinalAt(std::u32string_view s, std::size_t at) {
    if (at >= s.size() || s[at] != U'第')
        return std::nullopt;
    std::size_t k = at + 1;
    while (k < s.size() && IsSpace(s[k]))
        ++k;
    const auto [number, end] = NumeralAt(s, k);
    std::size_t u = end;
    while (u < s.size() && IsSpace(s[u]))
        ++u;
    if (!number || u >= s.size() ||
        std::u32string_view(U"章回节節卷部集篇").find(s[u]) == std::u32string_view::npos)
        return std::nullopt;
    return Ordinal{*number, s[u], u + 1};
}

// Where the first 第N章 after `from` starts, or npos.
std::optional<Ordinal> ChapterOrdinalAfter(std::u32string_view s, std::size_t from) {
    // Every position is tried, and only 章, 回, 节 and 節 count, so 第二卷第三集 finds nothing here.
    for (std::size_t k = from; k < s.size(); ++k)
        if (const std::optional<Ordinal> o = OrdinalAt(s, k);
            o && std::u32string_view(U"章回节節").find(o->unit) != std::u32string_view::npos)
            return o;
    return std::nullopt;
}

// 序 is last, so longer words starting with it, such as 序章 and 序言, match first.
constexpr std::array<std::u32string_view, 16> kSpecialWords = {
    U"完本感言", U"番外", U"外传", U"序章",   U"楔子", U"引子", U"前言", U"序言",
    U"尾声",     U"后记", U"终章", U"大结局", U"後記", U"尾聲", U"序幕", U"序"};

TitleLine Special(std::u32string_view s) {
    for (std::u32string_view word : kSpecialWords) {
        if (!s.starts_with(word))
            continue;
        const std::size_t end = word.size();
        const bool alone = end == s.size();
        const char32_t next = alone ? 0 : s[end];
        // 序 alone is too common a start of prose to take without a mark after it.
        if (word == U"序" && !alone && !IsSeparator(next))
            return {};
        // Other words count when they end the line or are followed by a separator, 第, a numeral, 之
        // or 篇, as in 番外篇; otherwise later words are tried.
        if (alone || IsSeparator(next) || next == U'第' || IsNumeralChar(next) || next == U'之' ||
            next == U'篇')
            return {TitleKind::Special, kStrong, std::nullopt};
    }
    return {};
}

TitleLine ChapterWord(std::u32string_view s) {
    static constexpr std::u32string_view kWord = U"chapter";
    if (s.size() < kWord.size())
        return {};
    for (std::size_t k = 0; k < kWord.size(); ++k) {
        char32_t c = s[k];
        if (c >= U'A' && c <= U'Z')
            c = c - U'A' + U'a';
        if (c != kWord[k])
            return {};
    }
    std::size_t k = kWord.size();
    // CHAPTER #12 and Chapter_12 both read the numeral 12; what follows the number is not checked.
    while (k < s.size() && (IsSpace(s[k]) || s[k] == U'.' || s[k] == U'_' || s[k] == U'-' ||
                            s[k] == U':' || s[k] == U'#'))
        ++k;
    const auto [number, end] = NumeralAt(s, k);
    if (!number || end == k)
        return {};
    return {TitleKind::Chapter, kStrong, number};
}

// 001, 12、标题, 3. 标题; not 3:2, 2023.5.1, 12月, 1.5.
TitleLine Numbered(std::u32string_view s) {
    std::size_t end = 0;
    while (end < s.size() &&
           ((s[end] >= U'0' && s[end] <= U'9') || (s[end] >= U'０' && s[end] <= U'９')))
        ++end;
    if (end == 0 || end > 4)
        return {};
    const std::optional<long long> number = NumeralValue(s.substr(0, end));
    if (end == s.size())
        return {TitleKind::Numbered, kWeak, number};
    if (!IsSeparator(s[end]))
        return {};
    std::size_t k = end;
    while (k < s.size() && IsSeparator(s[k]))
        ++k;
    // A digit or percent sign after the separators marks a figure: 3:2 and 2023.5.1 fail here, 3.
    // 标题 passes, and 12月 already failed on 月.
    if (k < s.size() && (IsNumeralChar(s[k]) || s[k] == U'%'))
        return {};
    return {TitleKind::Numbered, kWeak, number};
}

TitleLine Ordinals(std::u32string_view s) {
    const std::optional<Ordinal> first = OrdinalAt(s, 0);
    if (!first)
        return {};
    // 第一卷 第三章 风起 is a Chapter numbered by 第三章, 第一卷 alone a Volume; any other unit gives a Chapter.
    if (first->unit == U'卷' || first->unit == U'部') {
        // A volume and its chapter on one line count as the chapter.
        if (const std::optional<Ordinal> chapter = ChapterOrdinalAfter(s, first->end))
            return {TitleKind::Chapter, kStrong, chapter->number};
        return {TitleKind::Volume, kStrong, first->number};
    }
    return {TitleKind::Chapter, kStrong, first->number};
}

// Reads front and back, so s must not be empty. For example, 第一章 你好吗？ scores 6 + 1 - 2 = 5 and
// stays a title, while 第三章 她说：“走吧。” scores 6 + 1 - 4 = 3 and does not.
int Penalty(std::u32string_view s) {
    int penalty = 0;
    if (s.size() > 40)
        penalty += 4;
    else if (s.size() > 25)
        penalty += 2;
    const char32_t last = s.back();
    if (std::u32string_view(U"。，；、,;").find(last) != std::u32string_view::npos)
        penalty += 4;
    else if (std::u32string_view(U"：:").find(last) != std::u32string_view::npos)
        penalty += 3;
    else if (std::u32string_view(U"！？!?…~").find(last) != std::u32string_view::npos)
        penalty += 2;
    if (std::u32string_view(U"”」』\"").find(last) != std::u32string_view::npos)
        penalty += 4;
    if (std::u32string_view(U"“「『\"'‘").find(s.front()) != std::u32string_view::npos)
        penalty += 5;
    return penalty;
}

} // namespace

std::string_view TrimmedLine(std::string_view line) {
    std::size_t start = 0;
    while (start < line.size()) {
        const CodePoint c = CodePointAt(line, start);
        if (!IsSpace(c.value))
            break;
        start += c.length;
    }
    std::size_t end = line.size();
    while (end > start) {
        std::size_t back = end - 1;
        // Steps back to the lead byte of the last character, so a trailing full-width space of
        // three bytes goes whole.
        while (back > start && (static_cast<unsigned char>(line[back]) & 0xC0) == 0x80)
            --back;
        if (!IsSpace(CodePointAt(line, back).value))
            break;
        end = back;
    }
    return line.substr(start, end - start);
}

TitleLine ScoreTitleLine(std::string_view line) {
    const std::string_view trimmed = TrimmedLine(line);
    // Four bytes a character at most: anything longer is prose, decided without decoding.
    if (trimmed.empty() || trimmed.size() > 4 * kLongestTitle)
        return {};
    const std::u32string s = Decoded(trimmed);
    if (s.size() > kLongestTitle)
        return {};
    // A line starting with 第 is never taken as Special, and bare digits count only when nothing
    // stronger matched.
    TitleLine found = Ordinals(s);
    if (found.kind == TitleKind::None)
        found = Special(s);
    if (found.kind == TitleKind::None)
        found = ChapterWord(s);
    if (found.kind == TitleKind::None)
        found = Numbered(s);
    if (found.kind == TitleKind::None)
        return {};
    // 番外 第3章 takes its number from the chapter ordinal later in the line.
    if (found.kind == TitleKind::Special && !found.number)
        if (const std::optional<Ordinal> chapter = ChapterOrdinalAfter(s, 0))
            found.number = chapter->number;
    found.score += s.size() <= 20 ? 1 : 0;
    found.score -= Penalty(s);
    return found;
}

} // namespace veltrane::localbook
