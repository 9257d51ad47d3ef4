#include "store/data_directory.h"

#include "store/database_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#ifndef VELTRANE_INSTALL_BINDIR
#define VELTRANE_INSTALL_BINDIR "/usr/local/bin"
#endif
#ifndef VELTRANE_INSTALL_DATADIR
#define VELTRANE_INSTALL_DATADIR "/usr/local/share/veltrane"
#endif

namespace veltrane {
namespace {

bool SameDirectory(const QString& a, const QString& b) {
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

bool IsWritableDirectory(const QString& path) {
    const QFileInfo info(path);
    return info.isDir() && info.isWritable();
}

// A package may install the programs under another prefix than the build named (a .deb made
// from a /usr/local build goes to /usr): an executable in a bin directory whose prefix holds the
// shipped sites is installed there, wherever that is.
void FollowRelocatedInstall(DataDirectoryPlaces& places) {
    const QDir bin(places.programDirectory);
    if (bin.dirName() != QLatin1String("bin"))
        return;
    const QString data = QDir::cleanPath(bin.filePath(QStringLiteral("../share/veltrane")));
    if (!QFileInfo::exists(QDir(data).filePath(QString::fromLatin1(kSiteDatabaseFile))))
        return;
    places.installedBinDir = places.programDirectory;
    places.installedDataDir = data;
}

} // namespace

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
    FollowRelocatedInstall(places);
    places.perUserDirectory = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    places.requested = std::move(requested);
    return places;
}

QString PrepareDataDirectory(const DataDirectoryPlaces& places) {
    const QString chosen = ChooseDataDirectory(places);
    if (chosen.isEmpty() || !QDir().mkpath(chosen))
        return {};
    const QDir dir(chosen);
    const QString siteFile = dir.filePath(QString::fromLatin1(kSiteDatabaseFile));
    const QString installedSites =
        QDir(places.installedDataDir).filePath(QString::fromLatin1(kSiteDatabaseFile));
    if (!QFileInfo::exists(siteFile) && QFileInfo::exists(installedSites)) {
        // The copy is the user's own: writable, whatever the installed file's mode.
        if (QFile::copy(installedSites, siteFile))
            QFile::setPermissions(siteFile, QFile::ReadOwner | QFile::WriteOwner |
                                                QFile::ReadGroup | QFile::ReadOther);
    }
    return dir.absolutePath();
}

} // namespace veltrane
