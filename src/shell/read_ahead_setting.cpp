/*
 * Reads and writes the read-ahead chapter count as one key in reader.ini under the data directory,
 * through QSettings in INI format. Both directions clamp the count to 0..kMaxReadAheadChapters.
 */
#include "shell/read_ahead_setting.h"

#include "reading/read_ahead.h"

#include <QSettings>
#include <QString>

#include <algorithm>

namespace veltrane {
namespace {

const QString kReadAheadKey = QStringLiteral("reading/readAheadChapters");

QString IniPath(const std::string& dataDirectory) {
    return QString::fromStdString(dataDirectory + "/" + kReaderIniFile);
}

} // namespace

int LoadReadAheadChapters(const std::string& dataDirectory) {
    const QSettings ini(IniPath(dataDirectory), QSettings::IniFormat);
    bool isNumber = false;
    const int stored = ini.value(kReadAheadKey).toInt(&isNumber);
    // A missing or non-numeric value leaves isNumber false and gives the default.
    return isNumber ? std::clamp(stored, 0, kMaxReadAheadChapters) : kDefaultReadAheadChapters;
}

bool SaveReadAheadChapters(const std::string& dataDirectory, int chapters) {
    QSettings ini(IniPath(dataDirectory), QSettings::IniFormat);
    ini.setValue(kReadAheadKey, std::clamp(chapters, 0, kMaxReadAheadChapters));
    // sync() writes now, so status() reports whether the file was written.
    ini.sync();
    return ini.status() == QSettings::NoError;
}

} // namespace veltrane
