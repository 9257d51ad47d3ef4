/*
 * Adds an entry to the shelf menu that runs the separate veltrane-book tool as a QProcess, which
 * speaks the selected book into a chosen folder. The menu entry refuses while a run is going or
 * nothing is selected, then opens a non-blocking folder dialog whose choice calls ExportSelected.
 * Each run replaces the previous QProcess. Its end, or its failure to start, is told in a
 * non-modal box and through Finished.
 */
#include "shell/speech/audiobook_export.h"

#include "reading/reader.h"
#include "reading/shelf/book_download.h"
#include "text/codepage.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>

namespace veltrane {
namespace {

constexpr char kBookProgram[] = "veltrane-book";

QString Ui(const char* utf8) {
    return TextToQString(Gb(utf8));
}

// A box that does not hold the window's thread: shown, and gone when closed.
void Tell(QWidget& window, const QString& text) {
    auto* box =
        new QMessageBox(QMessageBox::NoIcon, Ui("导出有声书"), text, QMessageBox::Ok, &window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

} // namespace

AudiobookExport::AudiobookExport(QWidget& window, QMenu& shelfMenu, Reader& reader,
                                 std::string dataDirectory)
    : QObject(&window), window_(window), reader_(reader), dataDirectory_(std::move(dataDirectory)) {
    QAction* action = shelfMenu.addAction(Ui("导出有声书…"));
    action->setObjectName(Ui("导出有声书"));
    connect(action, &QAction::triggered, this, &AudiobookExport::AskForDirectory);
}

// Installed, the tool stands beside the reader; in the build tree, in tools/book.
QString AudiobookExport::ToolProgram() {
    const QDir here(QCoreApplication::applicationDirPath());
    const QString beside = here.filePath(kBookProgram);
    // Only an executable file beside the application counts; otherwise the build-tree path is
    // returned without checking that it exists.
    if (QFileInfo(beside).isExecutable())
        return beside;
    return here.filePath(QStringLiteral("../tools/book/") + kBookProgram);
}

bool AudiobookExport::Running() const {
    return process_ && process_->state() != QProcess::NotRunning;
}

void AudiobookExport::AskForDirectory() {
    // One run at a time: a second request is told to wait.
    if (Running()) {
        Tell(window_, Ui("有声书正在导出，请稍候。"));
        return;
    }
    if (!reader_.SelectedShelfBook()) {
        Tell(window_, Ui("请先在书架上选中一本书。"));
        return;
    }
    // open() rather than exec(), so the window's event loop keeps running; WA_DeleteOnClose frees
    // the dialog after it closes.
    auto* dialog = new QFileDialog(&window_, Ui("有声书保存到"));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this,
            [this](const QString& directory) { ExportSelected(directory); });
    dialog->open();
}

void AudiobookExport::ExportSelected(const QString& directory, const QString& chapters) {
    // The selection is read again here, after the dialog; if it is gone, or a run has started
    // meanwhile, nothing happens and nothing is told.
    const std::optional<BookToDownload> book = reader_.SelectedShelfBook();
    if (!book || Running())
        return;
    // The previous, finished process is freed before a new one is made; on the first run process_
    // is null and the delete does nothing.
    delete process_;
    process_ = new QProcess(this);
    // Site and book name go as positional arguments after the data directory, e.g. speak
    // --data-dir D site book --out folder, with --chapters 3-9 appended when chapters are given.
    QStringList args{QStringLiteral("speak"),
                     QStringLiteral("--data-dir"),
                     QString::fromStdString(dataDirectory_),
                     TextToQString(book->profile.siteName),
                     TextToQString(book->bookName),
                     QStringLiteral("--out"),
                     directory};
    if (!chapters.isEmpty())
        args << QStringLiteral("--chapters") << chapters;
    connect(process_, &QProcess::finished, this, [this, directory](int code) {
        // Both streams are read only once the process has ended, and the failure message keeps
        // only their last 2000 characters.
        const QString said = QString::fromUtf8(process_->readAllStandardOutput()) +
                             QString::fromUtf8(process_->readAllStandardError());
        const QString message = code == 0 ? Ui("有声书已导出到 ") + directory
                                          : Ui("有声书导出未能全部完成：\n") + said.right(2000);
        Tell(window_, message);
        emit Finished(code, said);
    });
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // FailedToStart is the one error after which QProcess emits no finished signal, so only it
        // is reported here; a crash still reaches the finished handler.
        if (error != QProcess::FailedToStart)
            return;
        Tell(window_, Ui("找不到导出工具 veltrane-book。"));
        emit Finished(-1, {});
    });
    process_->start(program_, args);
}

} // namespace veltrane
