/*
 * Reads profile JSON files from the source tree's profiles directory and can rewrite the shipped
 * base address in them to a running site's address. It then parses the text with
 * sites::ProfilesFromJson and writes the profiles to a site database with sites::WriteProfiles.
 * The single-site writer uses demo-site.json only. The multi-site writer gathers profiles from
 * each file of kDemoProfileFiles, in that order, and writes them all at once.
 */
#include "demo_profile.h"

#include "demo_site.h"
#include "profile_json.h"
#include "profile_store.h"

#include <QByteArray>
#include <fstream>
#include <sstream>
#include <vector>

namespace veltrane::test {

namespace {

// Where the kept profile expects the demo site: its default port.
const std::string kShippedBase = "http://127.0.0.1:" + std::to_string(demo::kDefaultPort);

void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
    // The search resumes after the inserted text, so a base address that itself contains the
    // shipped one is not replaced again.
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

} // namespace

std::string DemoProfileJson(const std::string& baseUrl) {
    return ProfileJson("demo-site.json", baseUrl);
}

std::string ProfileJson(const std::string& file, const std::string& baseUrl) {
    // A file that cannot be opened gives an empty string.
    std::ifstream in(VELTRANE_SOURCE_DIR "/profiles/" + file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string json = text.str();
    // An empty base address leaves the file exactly as shipped.
    if (!baseUrl.empty())
        ReplaceAll(json, kShippedBase, baseUrl);
    return json;
}

bool WriteDemoSiteDatabase(const std::string& skPath, const std::string& baseUrl) {
    std::vector<SiteProfile> profiles;
    std::string error;
    // The database is written only if parsing succeeds; the error text is dropped either way.
    return sites::ProfilesFromJson(QByteArray::fromStdString(DemoProfileJson(baseUrl)), profiles,
                                   error) &&
           sites::WriteProfiles(skPath, profiles, error);
}

bool WriteDemoSitesDatabase(const std::string& skPath, const std::string& baseUrl) {
    std::vector<SiteProfile> all;
    // The first file that fails to parse stops the loop, and then no database is written.
    for (const char* file : kDemoProfileFiles) {
        std::vector<SiteProfile> profiles;
        std::string error;
        if (!sites::ProfilesFromJson(QByteArray::fromStdString(ProfileJson(file, baseUrl)),
                                     profiles, error))
            return false;
        all.insert(all.end(), profiles.begin(), profiles.end());
    }
    std::string error;
    return sites::WriteProfiles(skPath, all, error);
}

} // namespace veltrane::test
