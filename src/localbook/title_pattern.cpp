/*
 * Wraps a PCRE2 pattern the reader wrote. Compile builds the code, a JIT form when possible, one
 * match-data block and a limited match context. It hands them to TitlePattern through a shared
 * Compiled, so copies share them and the last copy frees them.
 */
#include "localbook/title_pattern.h"

// Selects the 8-bit PCRE2 functions for UTF-8 bytes.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace veltrane::localbook {
namespace {

constexpr uint32_t kMatchLimit = 100000;

} // namespace

struct TitlePattern::Compiled {
    pcre2_code* code = nullptr;
    pcre2_match_data* match = nullptr;
    pcre2_match_context* context = nullptr;
    ~Compiled() {
        pcre2_match_context_free(context);
        pcre2_match_data_free(match);
        pcre2_code_free(code);
    }
};

std::optional<TitlePattern> TitlePattern::Compile(const std::string& utf8, std::string& error) {
    int code = 0;
    PCRE2_SIZE offset = 0;
    auto compiled = std::make_shared<Compiled>();
    // Invalid UTF-8 in a line is matched around instead of failing the match.
    compiled->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(utf8.data()), utf8.size(),
                                   PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &code, &offset, nullptr);
    if (!compiled->code) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(code, message, sizeof message);
        error = std::string(reinterpret_cast<const char*>(message)) + " (at offset " +
                std::to_string(offset) + ")";
        return std::nullopt;
    }
    (void)pcre2_jit_compile(compiled->code, PCRE2_JIT_COMPLETE);
    compiled->match = pcre2_match_data_create_from_pattern(compiled->code, nullptr);
    compiled->context = pcre2_match_context_create(nullptr);
    // Reaching either limit makes pcre2_match return a negative code.
    pcre2_set_match_limit(compiled->context, kMatchLimit);
    pcre2_set_depth_limit(compiled->context, kMatchLimit);
    TitlePattern pattern;
    pattern.compiled_ = std::move(compiled);
    pattern.source_ = utf8;
    return pattern;
}

bool TitlePattern::Matches(std::string_view line) const {
    // Any negative result, including a reached limit, counts as no match; matching is unanchored
    // unless the pattern anchors itself.
    return pcre2_match(compiled_->code, reinterpret_cast<PCRE2_SPTR>(line.data()), line.size(), 0,
                       0, compiled_->match, compiled_->context) >= 0;
}

} // namespace veltrane::localbook
