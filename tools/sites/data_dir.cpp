#include "data_dir.h"

#include "library/database_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifndef VELTRANE_INSTALL_BINDIR
#define VELTRANE_INSTALL_BINDIR "/usr/local/bin"
#endif

namespace veltrane::sites {

QString ChooseDataDirectory(const QString& programDirectory, const QString& installedBinDir,
                            const QString& perUserDirectory) {
    const QString canonical = QFileInfo(programDirectory).canonicalFilePath();
    const bool installed =
        !canonical.isEmpty() && canonical == QFileInfo(installedBinDir).canonicalFilePath();
    const QFileInfo info(programDirectory);
    if (!installed && info.isDir() && info.isWritable())
        return programDirectory;
    return perUserDirectory;
}

std::string DefaultSiteDatabase() {
    QCoreApplication::setApplicationName("veltrane");
    const QString directory =
        ChooseDataDirectory(QCoreApplication::applicationDirPath(), VELTRANE_INSTALL_BINDIR,
                            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    return QDir(directory).filePath(QString::fromUtf8(kSiteDatabaseFile)).toStdString();
}

} // namespace veltrane::sites
