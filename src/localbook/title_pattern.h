#pragma once
// A title pattern the reader wrote: a PCRE2 regular expression (UTF mode, JIT when the machine
// has it) that a whole trimmed line either matches or not. A match limit ends any pattern's run
// on a line quickly, so a pathological pattern costs a missed title, never a hang.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace veltrane::localbook {

// What the scoring looks for, as one pattern: shown in the preview as the starting point for a
// reader's own, and the pattern the benchmark's reference scans with.
inline constexpr char kDefaultTitlePattern[] =
    "^\\s*(第[\\s0-9０-９零〇一二两三四五六七八九十百千万壹贰叁肆伍陆柒捌玖拾佰仟]+"
    "[章回节卷集部篇]|序章|楔子|引子|前言|尾声|后记|番外|外传|完本感言|[Cc]hapter\\s*\\d+)";

class TitlePattern {
public:
    // Nothing, with the engine's message in `error`, when the pattern does not compile.
    [[nodiscard]] static std::optional<TitlePattern> Compile(const std::string& utf8,
                                                             std::string& error);
    [[nodiscard]] bool Matches(std::string_view line) const;
    [[nodiscard]] const std::string& Source() const { return source_; }

private:
    struct Compiled;
    std::shared_ptr<Compiled> compiled_;
    std::string source_;
};

} // namespace veltrane::localbook
