#pragma once
// Where the export dialog starts: the directory of the last export, remembered in the reader's
// own settings (ReaderIni), else the user's documents directory. A book's name never chooses it.

#include "reading/preferences/reader_ini.h"

#include <QString>

#include <string>
#include <utility>

namespace veltrane {

class ExportDirectory {
public:
    explicit ExportDirectory(std::string dataDirectory) : settings_(std::move(dataDirectory)) {}
    // The remembered directory while it is still there; else Documents, else home.
    [[nodiscard]] QString Start() const;
    // Remembers the directory of a file just exported.
    void Remember(const QString& exportedFile) const;

private:
    ReaderIni settings_;
};

} // namespace veltrane
