#pragma once
// `veltrane-sites replay`: serves a recording's exchanges on a loopback port, sends every
// connection of the check there, runs the check with the recorded profile (or one from an
// sk.mdb) and compares its result with the recorded one. A directory of recordings is replayed
// one recording after the other, one line each and a total.

#include <optional>
#include <ostream>
#include <string>

namespace veltrane::sites {

struct ReplayRequest {
    std::string dir;                 // a recording, or a directory of recordings
    std::string db;                  // empty: each recording's own profile
    std::optional<std::string> name; // the profile in `db`; default: the recorded site's name
    // Against the live site instead of the recorded exchanges, compared by each step's shape
    // (replay_live.h); one recording only.
    bool live = false;
};

// 0 when every result is as recorded, 1 when one differs or asked for something not recorded,
// 2 on bad input (the recording or the profile cannot be read). Live: 0 when every step's page
// keeps its shape, 1 when one changed shape or the live site gave no pages, 2 on bad input.
[[nodiscard]] int RunReplay(const ReplayRequest& request, std::ostream& out, std::ostream& err);

} // namespace veltrane::sites
