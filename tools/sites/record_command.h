#pragma once
// `veltrane-sites record`: runs the check as `check` does, against the live site, and keeps
// everything needed to run it again offline (see recording.h) in a directory.

#include "profile_check.h"

#include <ostream>
#include <string>

namespace veltrane::sites {

struct RecordRequest {
    CheckRequest check;
    std::string dir;    // where the recording goes: a new or empty directory
    bool force = false; // may replace a recording already there
};

// Returns the check's exit code (0, or 1 when a step found nothing: the recording is kept all
// the same, as the site answered) or 2 on bad input, with nothing changed on disk.
[[nodiscard]] int RunRecord(const RecordRequest& request, std::ostream& out, std::ostream& err);

} // namespace veltrane::sites
