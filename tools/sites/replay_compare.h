#pragma once
// Compares the result of a replayed check with the recorded one, step by step in the order the
// check runs them, and says readably what differs: the field or the row, expected against got,
// and for lists the first row that differs. An address that differs only in its port is the
// same address: the port is chosen anew by every run of a site.

#include <QJsonObject>

#include <string>
#include <vector>

namespace veltrane::sites {

struct StepComparison {
    std::string step;                     // "search", "book", "chapters", "chapter", "outcome"
    std::vector<std::string> differences; // one readable line each; none when the step is same
};

// The check's steps first, then any further part of the recorded result, then "outcome" (the failed
// step and its message, or their absence).
[[nodiscard]] std::vector<StepComparison> CompareCheckResults(const QJsonObject& expected,
                                                              const QJsonObject& got);

} // namespace veltrane::sites
