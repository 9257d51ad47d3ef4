#pragma once
// Test helper: the demo sites' profiles, read from profiles/ with their addresses moved to a
// running site, written into a fresh sk.mdb.

#include <string>

namespace veltrane::test {

// The profile files of the three demo sites, in the order the reader lists them.
inline const char* const kDemoProfileFiles[] = {"demo-site.json", "demo-site-2.json",
                                                "demo-site-3.json"};

// profiles/demo-site.json (UTF-8 JSON text), as kept in the repository or, given a base address
// such as "http://127.0.0.1:40000", with its addresses moved there.
[[nodiscard]] std::string DemoProfileJson(const std::string& baseUrl = {});
// The same for any file of profiles/.
[[nodiscard]] std::string ProfileJson(const std::string& file, const std::string& baseUrl = {});
// Creates `skPath` holding the three demo profiles, moved to `baseUrl`.
[[nodiscard]] bool WriteDemoSitesDatabase(const std::string& skPath, const std::string& baseUrl);
// Creates `skPath` holding the demo profile with "http://127.0.0.1:18086" replaced by `baseUrl`
// (no trailing slash). Returns false when the profile or the file could not be written.
[[nodiscard]] bool WriteDemoSiteDatabase(const std::string& skPath, const std::string& baseUrl);

} // namespace veltrane::test
