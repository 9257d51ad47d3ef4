#pragma once
// The reader's own settings beyond the two that db1.mdb's 设置 holds, and the one place that reads
// and writes them: reader.ini in the data directory (chapters read ahead, the shelf's order and
// whether it is checked at start) and veltrane.ini beside it (the folder of the last export).
// Each value is read when asked for and written at once, so two windows on one data directory see
// each other's last choice.

#include <QString>

#include <string>

namespace veltrane {

inline constexpr int kDefaultAutoScrollLines = 20;
inline constexpr int kMaxAutoScrollLines = 600;

class ReaderIni {
public:
    explicit ReaderIni(std::string dataDirectory);

    // Chapters read ahead after each display: kDefaultReadAheadChapters when never set, always
    // within 0 … kMaxReadAheadChapters.
    [[nodiscard]] int ReadAheadChapters() const;
    [[nodiscard]] bool SetReadAheadChapters(int chapters) const;
    // The shelf lists the books with news first; off unless the reader turned it on.
    [[nodiscard]] bool NewsFirst() const;
    [[nodiscard]] bool SetNewsFirst(bool on) const;
    // The shelf is checked for updates when the window starts; on unless the reader turned it off.
    [[nodiscard]] bool CheckShelfAtStart() const;
    [[nodiscard]] bool SetCheckShelfAtStart(bool on) const;
    // Auto-scroll's speed in lines a minute: kDefaultAutoScrollLines when never set, always
    // within 1 … kMaxAutoScrollLines.
    [[nodiscard]] int AutoScrollLinesPerMinute() const;
    [[nodiscard]] bool SetAutoScrollLinesPerMinute(int lines) const;
    // The folder of the last export; empty when none was made.
    [[nodiscard]] QString ExportDirectory() const;
    [[nodiscard]] bool SetExportDirectory(const QString& directory) const;

private:
    [[nodiscard]] QString ReaderIniPath() const;
    [[nodiscard]] QString SettingsIniPath() const;

    std::string dataDirectory_;
};

} // namespace veltrane
