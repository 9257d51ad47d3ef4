#include "data_dir.h"

#include "library/database_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace veltrane::sites {

std::string DefaultSiteDatabase() {
    const QString own = QCoreApplication::applicationDirPath();
    const QString file = QString::fromUtf8(kSiteDatabaseFile);
    if (!own.isEmpty() &&
        (QFileInfo::exists(QDir(own).filePath(file)) || QFileInfo(own).isWritable()))
        return QDir(own).filePath(file).toStdString();
    QCoreApplication::setOrganizationName("veltrane");
    QCoreApplication::setApplicationName("veltrane");
    const QString perUser = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QDir(perUser).filePath(file).toStdString();
}

} // namespace veltrane::sites
