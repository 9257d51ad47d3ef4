/*
 * Reads and writes the news-first choice as a boolean under shelf/newsFirst in the data
 * directory's reader.ini.
 */
#include "shell/shelf_order_setting.h"

#include "shell/read_ahead_setting.h"

#include <QSettings>
#include <QString>

namespace veltrane {
namespace {

const QString kNewsFirstKey = QStringLiteral("shelf/newsFirst");

QString IniPath(const std::string& dataDirectory) {
    return QString::fromStdString(dataDirectory + "/" + kReaderIniFile);
}

} // namespace

bool LoadShelfNewsFirst(const std::string& dataDirectory) {
    // A missing file or key reads as false.
    const QSettings ini(IniPath(dataDirectory), QSettings::IniFormat);
    return ini.value(kNewsFirstKey, false).toBool();
}

bool SaveShelfNewsFirst(const std::string& dataDirectory, bool newsFirst) {
    QSettings ini(IniPath(dataDirectory), QSettings::IniFormat);
    ini.setValue(kNewsFirstKey, newsFirst);
    // sync() writes the file now, so status() reports whether that write succeeded.
    ini.sync();
    return ini.status() == QSettings::NoError;
}

} // namespace veltrane
