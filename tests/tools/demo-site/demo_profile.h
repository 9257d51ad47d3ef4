#pragma once
// Test helper: the demo site's profile, read from profiles/demo-site.json with its addresses moved
// to a running site, written as the one row of a fresh sk.mdb.

#include <string>

namespace veltrane::test {

// profiles/demo-site.json (UTF-8 JSON text), as kept in the repository or, given a base address
// such as "http://127.0.0.1:40000", with its addresses moved there.
[[nodiscard]] std::string DemoProfileJson(const std::string& baseUrl = {});
// Creates `skPath` holding the demo profile with "http://127.0.0.1:18086" replaced by `baseUrl`
// (no trailing slash). Returns false when the profile or the file could not be written.
[[nodiscard]] bool WriteDemoSiteDatabase(const std::string& skPath, const std::string& baseUrl);

} // namespace veltrane::test
