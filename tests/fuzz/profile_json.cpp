// Profile import: any bytes are either refused whole, with a reason and the profiles untouched,
// or read into profiles that export and import again unchanged.
#include "profile_json.h"
#include "fuzz_input.h"

#include <QByteArray>

#include <string>
#include <vector>

namespace veltrane {
namespace {

void Check(const QByteArray& json) {
    std::vector<SiteProfile> profiles(1);
    profiles[0].siteName = "untouched";
    const std::vector<SiteProfile> before = profiles;
    std::string error;
    if (!sites::ProfilesFromJson(json, profiles, error)) {
        FUZZ_CHECK(!error.empty());
        FUZZ_CHECK(profiles == before);
        return;
    }
    const QByteArray exported = sites::ProfilesToJson(profiles);
    std::vector<SiteProfile> again;
    std::string againError;
    FUZZ_CHECK(sites::ProfilesFromJson(exported, again, againError));
    FUZZ_CHECK(again == profiles);
    FUZZ_CHECK(sites::ProfilesToJson(again) == exported);
}

} // namespace
} // namespace veltrane

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    veltrane::Check(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    return 0;
}
