// Replacement-rule import: any bytes are either refused whole, with the reader's words and no
// rule, or read into usable rules that export and import again unchanged.
#include "fuzz_input.h"
#include "reading/preferences/replacement_rules.h"

#include <string_view>

namespace veltrane {
namespace {

void Check(std::string_view json) {
    const RulesImport imported = RulesFromJson(json);
    if (!imported.error.empty()) {
        FUZZ_CHECK(imported.rules.empty());
        return;
    }
    FUZZ_CHECK(!FirstUnusableRule(imported.rules));
    const std::string exported = RulesToJson(imported.rules);
    const RulesImport again = RulesFromJson(exported);
    FUZZ_CHECK(again.error.empty());
    FUZZ_CHECK(again.rules == imported.rules);
    FUZZ_CHECK(RulesToJson(again.rules) == exported);
}

} // namespace
} // namespace veltrane

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    veltrane::Check(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
