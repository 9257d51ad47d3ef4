/*
 * Picks the directory for the program's databases, creates it, and seeds it with the installed
 * site-profile file when it has none.
 */
#include "library/data_directory.h"

#include "library/database_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#ifndef VELTRANE_INSTALL_BINDIR
// Defaults used when the build gives no install directories.
#define VELTRANE_INSTALL_BINDIR "/usr/local/bin"
#endif
#ifndef VELTRANE_INSTALL_DATADIR
#define VELTRANE_INSTALL_DATADIR "/usr/local/share/veltrane"
#endif

namespace veltrane {
namespace {

// canonicalFilePath is empty for a path that does not exist, so a missing directory never counts
// as the same as anything.
bool SameDirectory(const QString& a, const QString& b) {
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

bool IsWritableDirectory(const QString& path) {
    const QFileInfo info(path);
    return info.isDir() && info.isWritable();
}

} // namespace

// An explicit request wins. Otherwise the program's own directory is used when it is writable and
// is not the installed bin directory, as with an unpacked copy in a home folder. A program run
// from the installed bin directory falls through to the per-user location.
QString ChooseDataDirectory(const DataDirectoryPlaces& places) {
    if (places.requested)
        return *places.requested;
    if (!SameDirectory(places.programDirectory, places.installedBinDir) &&
        IsWritableDirectory(places.programDirectory))
        return places.programDirectory;
    return places.perUserDirectory;
}

DataDirectoryPlaces CurrentDataDirectoryPlaces(std::optional<QString> requested) {
    DataDirectoryPlaces places;
    places.programDirectory = QCoreApplication::applicationDirPath();
    places.installedBinDir = QStringLiteral(VELTRANE_INSTALL_BINDIR);
    places.installedDataDir = QStringLiteral(VELTRANE_INSTALL_DATADIR);
    places.perUserDirectory = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    places.requested = std::move(requested);
    return places;
}

QString PrepareDataDirectory(const DataDirectoryPlaces& places) {
    const QString chosen = ChooseDataDirectory(places);
    // Returns an empty string when no directory is chosen or it cannot be made.
    if (chosen.isEmpty() || !QDir().mkpath(chosen))
        return {};
    const QDir dir(chosen);
    const QString siteFile = dir.filePath(QString::fromLatin1(kSiteDatabaseFile));
    const QString installedSites =
        QDir(places.installedDataDir).filePath(QString::fromLatin1(kSiteDatabaseFile));
    // sk.mdb is copied only when the data directory has none, so a copy already there is never
    // replaced. A failed copy still returns the directory.
    if (!QFileInfo::exists(siteFile) && QFileInfo::exists(installedSites)) {
        // The copy is the user's own: writable, whatever the installed file's mode.
        if (QFile::copy(installedSites, siteFile))
            QFile::setPermissions(siteFile, QFile::ReadOwner | QFile::WriteOwner |
                                                QFile::ReadGroup | QFile::ReadOther);
    }
    return dir.absolutePath();
}

} // namespace veltrane
