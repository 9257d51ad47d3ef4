#pragma once
// Where the tool finds the reader's sk.mdb when --db is not given.

#include <QString>

#include <string>

namespace veltrane::sites {

// The reader's own rule, for a tool installed beside it: the program's directory when it is
// writable and not the system's installed bin directory, otherwise the per-user data directory
// (QStandardPaths::AppDataLocation for the application name "veltrane").
[[nodiscard]] QString ChooseDataDirectory(const QString& programDirectory,
                                          const QString& installedBinDir,
                                          const QString& perUserDirectory);

// sk.mdb in the directory chosen for this process.
[[nodiscard]] std::string DefaultSiteDatabase();

} // namespace veltrane::sites
