#pragma once
// Reading and writing the profiles of sk.mdb (table 书库信息). Reading goes through the reader's
// own RecordSetStore; writing replaces profiles by name in one transaction.

#include "reading/site/site_profile.h"

#include <optional>
#include <string>
#include <vector>

namespace veltrane::sites {

// Every profile in table order, or only those named `name`. False, with the engine's message in
// `error`, when the file or the table cannot be read.
[[nodiscard]] bool ReadProfiles(const std::string& dbFile, const std::optional<Text>& name,
                                std::vector<SiteProfile>& profiles, std::string& error);

// Adds or replaces the profiles by name, all in one transaction: the stored profiles of each name
// found in `profiles` are replaced by that name's profiles (in place, keeping their position in
// the table, extra ones removed or appended). Creates the file and its table when missing, and
// adds missing profile columns to an older table. On failure nothing is written.
[[nodiscard]] bool WriteProfiles(const std::string& dbFile,
                                 const std::vector<SiteProfile>& profiles, std::string& error);

} // namespace veltrane::sites
