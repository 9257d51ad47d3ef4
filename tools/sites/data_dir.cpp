/*
 * Wraps the store's choice of data directory for the tool: once from the places given, and once
 * from this process's own places to name the default database.
 */
#include "data_dir.h"

#include "store/data_directory.h"
#include "store/database_files.h"

#include <QCoreApplication>
#include <QDir>

namespace veltrane::sites {

QString ChooseDataDirectory(const QString& programDirectory, const QString& installedBinDir,
                            const QString& perUserDirectory) {
    DataDirectoryPlaces places;
    places.programDirectory = programDirectory;
    places.installedBinDir = installedBinDir;
    places.perUserDirectory = perUserDirectory;
    return veltrane::ChooseDataDirectory(places);
}

std::string DefaultSiteDatabase() {
    // Must come before the choice: the per-user directory is derived from the application name.
    QCoreApplication::setApplicationName("veltrane");
    const QString directory = veltrane::ChooseDataDirectory(CurrentDataDirectoryPlaces({}));
    return QDir(directory).filePath(QString::fromUtf8(kSiteDatabaseFile)).toStdString();
}

} // namespace veltrane::sites
