#pragma once
// Simplified and traditional Chinese script, converted for the reader's eyes with OpenCC (its
// phrase tables, not character by character). Only what is shown or exported is converted: what is
// sent to a site or stored stays as the site gave it.

#include "text/text.h"

#include <memory>
#include <string>
#include <string_view>

namespace veltrane {

enum class ScriptConversion { None, ToSimplified, ToTraditional };

class ScriptConverter {
public:
    explicit ScriptConverter(ScriptConversion conversion = ScriptConversion::None);
    ~ScriptConverter();
    ScriptConverter(const ScriptConverter&) = delete;
    ScriptConverter& operator=(const ScriptConverter&) = delete;

    [[nodiscard]] ScriptConversion Conversion() const { return conversion_; }
    // False when OpenCC could not load its tables; every text then passes unchanged.
    [[nodiscard]] bool Ready() const;
    // Text in the code page, converted and returned in the code page. A text that does not decode
    // cleanly is returned as it came rather than damaged.
    [[nodiscard]] Text Convert(const Text& text) const;
    [[nodiscard]] std::string ConvertUtf8(std::string_view utf8) const;

private:
    ScriptConversion conversion_;
    void* opencc_ = nullptr; // opencc_t
};

} // namespace veltrane
