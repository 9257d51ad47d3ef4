/*
 * Reads and writes the reader's per-machine settings through INI files in the data directory,
 * opening one QSettings per call and caching no value. Getters fall back to a default when the key
 * is absent or unreadable, and they clamp numbers into range. Setters clamp the same way, write
 * through Write, and report whether the file was saved. Most keys live in the reader ini file;
 * only the export folder goes to the settings file.
 */
#include "reading/preferences/reader_ini.h"

#include "reading/book/read_ahead.h"
#include "store/data_files.h"

#include <QSettings>

#include <algorithm>
#include <utility>

namespace veltrane {
namespace {

const QString kReadAheadKey = QStringLiteral("reading/readAheadChapters");
const QString kNewsFirstKey = QStringLiteral("shelf/newsFirst");
const QString kCheckShelfAtStartKey = QStringLiteral("shelf/checkAtStart");
const QString kAutoScrollKey = QStringLiteral("reading/autoScrollLinesPerMinute");
const QString kExportDirectoryKey = QStringLiteral("export/directory");

// Syncs at once so the value is on disk before returning. The result is false when QSettings
// reports an access or format error.
bool Write(const QString& path, const QString& key, const QVariant& value) {
    QSettings ini(path, QSettings::IniFormat);
    ini.setValue(key, value);
    ini.sync();
    return ini.status() == QSettings::NoError;
}

} // namespace

ReaderIni::ReaderIni(std::string dataDirectory) : dataDirectory_(std::move(dataDirectory)) {}

QString ReaderIni::ReaderIniPath() const {
    return QString::fromStdString(dataDirectory_ + "/" + kReaderIniFile);
}

QString ReaderIni::SettingsIniPath() const {
    return QString::fromStdString(dataDirectory_ + "/" + kReaderSettingsFile);
}

int ReaderIni::ReadAheadChapters() const {
    const QSettings ini(ReaderIniPath(), QSettings::IniFormat);
    bool isNumber = false;
    // A missing key or a non-numeric value leaves isNumber false and gives the default; a stored
    // 9999 comes back as kMaxReadAheadChapters.
    const int stored = ini.value(kReadAheadKey).toInt(&isNumber);
    return isNumber ? std::clamp(stored, 0, kMaxReadAheadChapters) : kDefaultReadAheadChapters;
}

bool ReaderIni::SetReadAheadChapters(int chapters) const {
    return Write(ReaderIniPath(), kReadAheadKey, std::clamp(chapters, 0, kMaxReadAheadChapters));
}

bool ReaderIni::NewsFirst() const {
    return QSettings(ReaderIniPath(), QSettings::IniFormat).value(kNewsFirstKey, false).toBool();
}

bool ReaderIni::SetNewsFirst(bool on) const {
    return Write(ReaderIniPath(), kNewsFirstKey, on);
}

bool ReaderIni::CheckShelfAtStart() const {
    return QSettings(ReaderIniPath(), QSettings::IniFormat)
        .value(kCheckShelfAtStartKey, true)
        .toBool();
}

bool ReaderIni::SetCheckShelfAtStart(bool on) const {
    return Write(ReaderIniPath(), kCheckShelfAtStartKey, on);
}

int ReaderIni::AutoScrollLinesPerMinute() const {
    const QSettings ini(ReaderIniPath(), QSettings::IniFormat);
    bool isNumber = false;
    const int stored = ini.value(kAutoScrollKey).toInt(&isNumber);
    // The floor is 1, not 0, so a stored 0 or a negative speed reads as 1 line a minute.
    return isNumber ? std::clamp(stored, 1, kMaxAutoScrollLines) : kDefaultAutoScrollLines;
}

bool ReaderIni::SetAutoScrollLinesPerMinute(int lines) const {
    return Write(ReaderIniPath(), kAutoScrollKey, std::clamp(lines, 1, kMaxAutoScrollLines));
}

QString ReaderIni::ExportDirectory() const {
    // An absent key yields an empty string, which means no export has been made yet.
    return QSettings(SettingsIniPath(), QSettings::IniFormat).value(kExportDirectoryKey).toString();
}

bool ReaderIni::SetExportDirectory(const QString& directory) const {
    return Write(SettingsIniPath(), kExportDirectoryKey, directory);
}

} // namespace veltrane
