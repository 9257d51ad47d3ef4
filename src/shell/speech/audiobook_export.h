#pragma once
// "导出有声书…" in the bookshelf's context menu: the book of the selected entry spoken into one
// FLAC file per chapter by `veltrane-book speak`, run as a separate process so the window never
// waits for it; the reader picks the folder, and is told the outcome when it ends.

#include <QObject>
#include <QString>

#include <string>

class QMenu;
class QProcess;
class QWidget;

namespace veltrane {

class Reader;

class AudiobookExport : public QObject {
    Q_OBJECT
public:
    AudiobookExport(QWidget& window, QMenu& shelfMenu, Reader& reader, std::string dataDirectory);

    // Speaks the selected shelf book into `directory` (chapters A-B when `chapters` is given, as
    // "A-B"); the menu entry asks for the directory first.
    void ExportSelected(const QString& directory, const QString& chapters = {});
    [[nodiscard]] bool Running() const;
    // The veltrane-book to run; by default the one installed beside the reader (or, in the build
    // tree, in tools/book).
    void SetProgram(QString program) { program_ = std::move(program); }

signals:
    // The tool ended: its exit code and what it said.
    void Finished(int code, const QString& message);

private:
    void AskForDirectory();
    [[nodiscard]] static QString ToolProgram();

    QWidget& window_;
    Reader& reader_;
    std::string dataDirectory_;
    QString program_;
    QProcess* process_ = nullptr;
};

} // namespace veltrane
