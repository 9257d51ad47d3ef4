#pragma once
// Site profiles as JSON (UTF-8): an array of objects, one per profile, keyed by the stored
// field names. Reading accepts one object or an array, and refuses anything else whole.

#include "reading/site/site_profile.h"

#include <QByteArray>

#include <string>
#include <vector>

namespace veltrane::sites {

// An indented JSON array of the profiles, in the order given; optional fields that are empty are
// left out.
[[nodiscard]] QByteArray ProfilesToJson(const std::vector<SiteProfile>& profiles);

// Parses and validates every profile: each must have every field that is not optional, every
// field a string and no others; no field may hold a zero character, each pattern must compile
// and each field of choices hold one of them. A missing optional field is empty. On failure
// `error` names the profile (its position and name) and the field, and `profiles` is untouched.
[[nodiscard]] bool ProfilesFromJson(const QByteArray& json, std::vector<SiteProfile>& profiles,
                                    std::string& error);

} // namespace veltrane::sites
