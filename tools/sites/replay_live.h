#pragma once
// `veltrane-sites replay --live`: the check run against the live site, compared with a recording
// step by step by the shape of each step's page rather than its content: a step whose pattern or
// markers found something in the recorded page and find nothing in the live one is where the
// site changed its layout. New chapters or another book order change the content, not the shape.

#include <QJsonObject>

#include <string>
#include <vector>

namespace veltrane::sites {

struct StepShape {
    std::string step;    // "search", "chapters", "chapter title", "chapter body"
    std::string found;   // the pattern or markers that look for the step's part, by field name
    int recorded = 0;    // what they found in the recorded page (entries, or 1 for a cut)
    int live = 0;        // and in the live one
    bool reached = true; // the live check got as far as this step
    // The step's page changed shape: it found something in the recording and nothing now.
    [[nodiscard]] bool Changed() const { return reached && recorded > 0 && live == 0; }
};

// The steps in the order the check runs them, from the recorded result and the live one (the
// JSON documents of `check --json`).
[[nodiscard]] std::vector<StepShape> CompareStepShapes(const QJsonObject& recorded,
                                                       const QJsonObject& live);

} // namespace veltrane::sites
