/*
 * Picks the export dialog's start directory and remembers the last one in an INI file. Start
 * prefers the remembered directory while it still exists, then the user's documents directory,
 * then home. Remember stores the directory of a file just exported.
 */
#include "shell/export_directory.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace veltrane {
namespace {

const QString kDirectoryKey = QStringLiteral("export/directory");

} // namespace

QString ExportDirectory::Start() const {
    const QString last =
        QSettings(settingsFile_, QSettings::IniFormat).value(kDirectoryKey).toString();
    // A remembered directory that has since been removed or renamed falls through to the defaults.
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void ExportDirectory::Remember(const QString& exportedFile) const {
    QSettings settings(settingsFile_, QSettings::IniFormat);
    // absolutePath of a file is its directory; the QSettings object writes the value out when it
    // goes out of scope.
    settings.setValue(kDirectoryKey, QFileInfo(exportedFile).absolutePath());
}

} // namespace veltrane
