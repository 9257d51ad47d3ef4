#include "shell/shelf/export_directory.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace veltrane {

QString ExportDirectory::Start() const {
    const QString last = settings_.ExportDirectory();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

// A folder that cannot be remembered only costs the next export its starting place.
void ExportDirectory::Remember(const QString& exportedFile) const {
    (void)settings_.SetExportDirectory(QFileInfo(exportedFile).absolutePath());
}

} // namespace veltrane
