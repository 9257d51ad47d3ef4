#pragma once
// Where the export dialog starts: the directory of the last export, remembered in the reader's
// own settings file (veltrane.ini beside its databases, not in db1.mdb), else the user's
// documents directory. A book's name never chooses it.

#include <QString>

namespace veltrane {

inline constexpr char kReaderSettingsFile[] = "veltrane.ini";

class ExportDirectory {
public:
    explicit ExportDirectory(QString settingsFile) : settingsFile_(std::move(settingsFile)) {}

    // The remembered directory while it is still there; else Documents, else home.
    [[nodiscard]] QString Start() const;
    // Remembers the directory of a file just exported.
    void Remember(const QString& exportedFile) const;

private:
    QString settingsFile_;
};

} // namespace veltrane
