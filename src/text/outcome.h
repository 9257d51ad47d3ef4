#pragma once
// How a core call that can fail says so: a kind the caller can act on, and a detail in English
// (UTF-8) that names what failed. Only the window and the tools turn it into the user's words;
// the core never shows a message itself.

#include <string>
#include <utility>

namespace veltrane {

enum class FailureKind {
    None,
    Unreadable, // a file or database that cannot be opened or read
    Unwritable, // a write that did not reach the file
    Refused,    // a file that is not ours, or of a version this program does not read
};

class Outcome {
public:
    Outcome() = default;
    [[nodiscard]] static Outcome Failed(FailureKind kind, std::string detail) {
        Outcome outcome;
        outcome.kind_ = kind;
        outcome.detail_ = std::move(detail);
        return outcome;
    }

    [[nodiscard]] bool Ok() const { return kind_ == FailureKind::None; }
    [[nodiscard]] FailureKind Kind() const { return kind_; }
    [[nodiscard]] const std::string& Detail() const { return detail_; }

private:
    FailureKind kind_ = FailureKind::None;
    std::string detail_;
};

} // namespace veltrane
