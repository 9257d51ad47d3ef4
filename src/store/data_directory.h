#pragma once
// Where the reader keeps db1.mdb, sk.mdb and the chapter page 1.html.
//
// `--data-dir DIR` names it. Otherwise it is the program's own directory when that is writable,
// as a portable copy expects; an installed program (its executable in the install prefix's bin
// directory) and one in a read-only place use the per-user data directory instead. A data
// directory without sk.mdb gets a copy of the installed one, so a first start lists the sites.

#include <QString>
#include <optional>

namespace veltrane {

struct DataDirectoryPlaces {
    QString programDirectory;         // where the executable lies
    QString installedBinDir;          // the install prefix's bin directory
    QString installedDataDir;         // where the installed sk.mdb lies
    QString perUserDirectory;         // QStandardPaths::AppDataLocation
    std::optional<QString> requested; // --data-dir
};

// The places of this build and this user.
[[nodiscard]] DataDirectoryPlaces CurrentDataDirectoryPlaces(std::optional<QString> requested);

// The directory the rule above chooses, as it stands; nothing is created or copied.
[[nodiscard]] QString ChooseDataDirectory(const DataDirectoryPlaces& places);

// Chooses the directory, creates it when missing and copies the installed sk.mdb in when the
// directory has none. Returns the directory's absolute path, or an empty string when it cannot
// be created.
[[nodiscard]] QString PrepareDataDirectory(const DataDirectoryPlaces& places);

} // namespace veltrane
